// The agent's notifications on a stand-in notification server on the test's private session bus.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>

#include "monitor/notify/IncomingNotificationService.hpp"
#include "support/CapturedLog.hpp"
#include "support/NotificationServerStub.hpp"
#include "support/Waiting.hpp"

using namespace veradon;

namespace {

IncomingDuplicateEvent confirmed(const std::string& id, const std::string& file) {
    IncomingDuplicateEvent e;
    e.id = id;
    e.newAsset.id = "new-" + id;
    e.newAsset.url = FileURL("/in/" + file);
    MatchDecision decision;
    decision.kind = MatchKind::exact;
    e.decisions = {decision};
    return e;
}

// A review opened by a click, from the listener's thread.
class OpenedReview {
public:
    void operator()(const Uuid& review) {
        std::lock_guard lock(mutex_);
        opened_ = review;
    }
    std::optional<Uuid> value() {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    std::mutex mutex_;
    std::optional<Uuid> opened_;
};

// A center whose server is clicked the moment it has answered a post, and which hands the new id
// back to its caller only once the listener has handled that click (opened a review or logged it
// away): the fastest click there can be.
class ClickedAtOnce : public DesktopNotifications {
public:
    ClickedAtOnce(test::NotificationServerStub& server, std::function<bool()> clickHandled)
        : DesktopNotifications("Veradon", "veradon", "veradon"), server_(server), clickHandled_(std::move(clickHandled)) {}

    std::uint32_t post(const Notification& notification, const PostedHandler& onPosted) override {
        const std::uint32_t id = DesktopNotifications::post(notification, onPosted);
        server_.click(id);
        EXPECT_TRUE(test::pollUntil(clickHandled_)) << "the click on notification " << id << " was dropped silently";
        return id;
    }

private:
    test::NotificationServerStub& server_;
    std::function<bool()> clickHandled_;
};

} // namespace

// A batch's notification takes the place of ours still on screen, so a large arrival shows one
// notification that counts what is unreviewed; one the user closed is not replaced.
TEST(IncomingNotificationService, ABatchReplacesTheNotificationStillShownButNotAClosedOne) {
    test::NotificationServerStub server;
    DesktopNotifications center("Veradon", "veradon", "veradon");
    IncomingNotificationService service(center);
    OpenedReview opened;
    service.listen(std::ref(opened));
    const IncomingReviewRequest first(Uuid::random());
    const IncomingReviewRequest second(Uuid::random());
    const IncomingReviewRequest third(Uuid::random());

    service.deliver({confirmed("E1", "a.mp4")}, first);
    service.deliver({confirmed("E2", "b.mp4")}, second, 1); // carries the first batch's arrival
    auto posted = server.posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].replacesID, 0u);
    EXPECT_EQ(posted[1].replacesID, posted[0].id);
    EXPECT_EQ(posted[1].summary, "2 duplicate videos found");
    EXPECT_EQ(posted[1].body, "Open Veradon to review the copies. b.mp4");
    EXPECT_EQ(service.existingIdentifiers(), std::set<std::string>{IncomingNotificationService::identifier(second)});
    // The one on screen opens the later batch.
    server.click(posted[1].id);
    ASSERT_TRUE(test::pollUntil([&] { return opened.value().has_value(); }));
    EXPECT_EQ(opened.value(), second.id);

    server.close(posted[1].id);
    ASSERT_TRUE(test::pollUntil([&] { return service.existingIdentifiers().empty(); }));
    service.deliver({confirmed("E3", "c.mp4")}, third);
    posted = server.posted();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[2].replacesID, 0u);
    EXPECT_EQ(posted[2].summary, "Duplicate video found");
}

TEST(IncomingNotificationService, AnIdentifierNamesItsBatchAndNothingElseParses) {
    const IncomingReviewRequest request(*Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(IncomingNotificationService::request(IncomingNotificationService::identifier(request)), request);
    for (const char* other : {"", "incoming-", "incoming-not-a-uuid", "outgoing-E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}) {
        EXPECT_EQ(IncomingNotificationService::request(other), std::nullopt) << other;
    }
}

// A click handled before `deliver` has returned opens the batch: what a notification opens is
// recorded before its click can be handled.
TEST(IncomingNotificationService, AClickThatComesAsSoonAsTheServerAnswersOpensTheBatch) {
    test::NotificationServerStub server;
    test::CapturedLog log;
    OpenedReview opened;
    ClickedAtOnce center(server, [&] { return opened.value() || log.count("Click on notification") > 0; });
    IncomingNotificationService service(center);
    service.listen(std::ref(opened));
    const IncomingReviewRequest request(Uuid::random());

    service.deliver({confirmed("E1", "a.mp4")}, request);
    EXPECT_EQ(opened.value(), request.id);
    EXPECT_EQ(log.count("Click on notification"), 0);
}

// A click on a notification of this process that names no batch (one replaced under a new id) opens
// nothing and says so.
TEST(IncomingNotificationService, AClickOnANotificationThatNamesNoBatchIsLogged) {
    test::NotificationServerStub server;
    test::CapturedLog log;
    DesktopNotifications center("Veradon", "veradon", "veradon");
    IncomingNotificationService service(center);
    OpenedReview opened;
    service.listen(std::ref(opened));

    const std::uint32_t id = center.post({"Title", "Body", {{"default", "Review"}}});
    server.click(id);
    ASSERT_TRUE(test::pollUntil([&] { return log.count("Click on notification " + std::to_string(id) + " ignored") == 1; }));
    EXPECT_EQ(opened.value(), std::nullopt);
}
