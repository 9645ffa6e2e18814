/*
 * Checks the request that describes a main window, from its JSON form to the factory that hands
 * requests out, and the router that holds a review until a window takes it. The factory remembers
 * whether the restoring window has been dealt with, so the order of calls on one factory matters.
 * A window opened for a review carries that review's UUID as its own id as well, which is why the
 * end of the review has to give it a new one. The router keeps a single waiting request and a
 * revision that tells listeners to look.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "app/launch/IncomingReviewRouter.hpp"
#include "app/launch/MainWindowRequestFactory.hpp"
#include "app/session/SessionTestSupport.hpp"

namespace veradon {
namespace {

const Uuid kReview = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

TEST(MainWindowRequestTest, CodingWritesTheReviewOnlyWhenPresentAndRoundTrips) {
    const MainWindowRequest plain{kReview, true, std::nullopt};
    const MainWindowRequest review{Uuid::random(), false, kReview};
    // The whole text is compared, so an absent review must leave its key out rather than write
    // null.
    EXPECT_EQ(json::dump(Json(plain)),
              R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","restoresLastAnalysis":true})");
    for (const auto& request : {plain, review}) EXPECT_EQ(Json(request).get<MainWindowRequest>(), request);

    const struct {
        const char* name;
        const char* text;
    } malformed[] = {
        {"no id", R"({"restoresLastAnalysis":true})"},
        {"no flag", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})"},
        {"flag of another type", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","restoresLastAnalysis":1})"},
        {"review not a UUID",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","restoresLastAnalysis":false,"incomingReviewID":"x"})"},
    };
    // The flag must be a real boolean, so 1 is refused, and the optional review is still checked
    // when its key is there.
    for (const auto& c : malformed) {
        EXPECT_THROW((void)json::parse(c.text).get<MainWindowRequest>(), json::JsonError) << c.name;
    }
}

TEST(MainWindowRequestTest, EqualityAndHashingCoverEveryField) {
    const MainWindowRequest base{kReview, false, kReview};
    std::unordered_set<MainWindowRequest> set{base};
    // The lookup uses a separately built equal value, so it succeeds only if equal requests also
    // hash alike.
    EXPECT_TRUE(set.contains(MainWindowRequest{kReview, false, kReview}));
    // Each value differs from base in one field, in turn the id, the flag and the review, so a
    // comparison that skipped one would fail.
    for (const auto& other : {MainWindowRequest{Uuid::random(), false, kReview}, MainWindowRequest{kReview, true, kReview},
                              MainWindowRequest{kReview, false, std::nullopt}}) {
        EXPECT_NE(other, base);
    }
}

TEST(MainWindowRequestFactoryTest, OnlyTheFirstWindowRestoresOrShowsTheLaunchReview) {
    const std::string valid = "--tessalin-incoming-review=" + kReview.text();
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool firstShowsReview;
    } cases[] = {
        {"no argument", {"--other"}, false},
        {"a valid review", {"--tessalin-monitor-background", valid}, true},
        {"lower-case UUID text", {"--tessalin-incoming-review=e621e1f8-c36c-495a-93fc-0c247a3e6e5f"}, true},
        {"a malformed review", {"--tessalin-incoming-review=not-a-uuid"}, false},
        {"an empty review", {"--tessalin-incoming-review="}, false},
        {"the first of two malformed", {"--tessalin-incoming-review=nope", valid}, false},
        {"a prefix without the equals sign", {"--tessalin-incoming-review" + kReview.text()}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state lives in the factory, so each row needs a new one to have a first window
        // again.
        MainWindowRequestFactory factory(c.arguments);
        EXPECT_FALSE(factory.didCreateRestoreWindow());
        const MainWindowRequest first = factory.makeRequest();
        // The flag is set by the first request even when that one shows a review and restores
        // nothing, so no later window restores either.
        EXPECT_TRUE(factory.didCreateRestoreWindow());
        if (c.firstShowsReview) {
            // The review's UUID serves as both the window id and the review id.
            EXPECT_EQ(first, (MainWindowRequest{kReview, false, kReview}));
        } else {
            // A malformed argument counts as none, so the first window restores as usual. With two
            // arguments the first decides: "nope" is not skipped in favour of the valid one after
            // it.
            EXPECT_TRUE(first.restoresLastAnalysis);
            EXPECT_FALSE(first.incomingReviewID.has_value());
        }
        for (int i = 0; i < 2; ++i) {
            const MainWindowRequest later = factory.makeRequest();
            EXPECT_FALSE(later.restoresLastAnalysis);
            EXPECT_FALSE(later.incomingReviewID.has_value());
            EXPECT_NE(later.id, first.id);
        }
    }
}

TEST(MainWindowRequestFactoryTest, ARegisteredRestoringWindowKeepsNewWindowsEmpty) {
    MainWindowRequestFactory factory({});
    factory.registerRequest(MainWindowRequest{Uuid::random(), false, kReview});
    EXPECT_FALSE(factory.didCreateRestoreWindow()) << "a window that does not restore changes nothing";
    factory.registerRequest(MainWindowRequest{Uuid::random(), true, std::nullopt});
    EXPECT_TRUE(factory.didCreateRestoreWindow());
    // This is the factory's first own request, yet it does not restore, because a registered
    // window already does.
    EXPECT_FALSE(factory.makeRequest().restoresLastAnalysis);
}

class WindowIdentityTest : public test::SessionTest {};

TEST_F(WindowIdentityTest, AnEndedReviewGivesAReviewWindowAFreshIdentity) {
    auto model = makeModel();
    for (const bool forReview : {true, false}) {
        SCOPED_TRACE(forReview);
        MainWindowRequest request{kReview, false, forReview ? std::optional<Uuid>(kReview) : std::nullopt};
        const MainWindowRequest before = request;
        // Both lambdas hold this round's request by reference, and the model outlives the round.
        // The next round therefore has to bind again before the callback runs.
        MainWindowRequestFactory::bindWindowIdentity([&] { return request; },
                                                     [&](MainWindowRequest replacement) { request = replacement; }, *model);
        ASSERT_TRUE(model->onIncomingReviewEnded);
        model->onIncomingReviewEnded();
        if (forReview) {
            EXPECT_NE(request.id, before.id);
            EXPECT_FALSE(request.restoresLastAnalysis);
            EXPECT_FALSE(request.incomingReviewID.has_value());
        } else {
            // A window that was not opened for a review keeps its id when a review ends.
            EXPECT_EQ(request, before);
        }
    }
}

TEST(IncomingReviewRouterTest, ANewerRequestReplacesTheWaitingOneAndIsTakenOnce) {
    IncomingReviewRouter router;
    int emitted = 0;
    QObject::connect(&router, &IncomingReviewRouter::revisionChanged, [&] { ++emitted; });
    EXPECT_EQ(router.revision(), 0U);
    // Taking from an empty router gives nothing and is no error.
    EXPECT_FALSE(router.takePendingRequest().has_value());
    const IncomingReviewRequest first(Uuid::random()), second(Uuid::random());
    router.enqueue(first);
    router.enqueue(second);
    // The revision counts requests put in, not requests waiting: two were queued, but only the
    // second is left to take.
    EXPECT_EQ(router.revision(), 2U);
    EXPECT_EQ(emitted, 2);
    EXPECT_EQ(router.takePendingRequest(), std::optional<IncomingReviewRequest>(second));
    EXPECT_FALSE(router.takePendingRequest().has_value());
    EXPECT_EQ(router.revision(), 2U) << "taking changes no revision";
}

} // namespace
} // namespace veradon
