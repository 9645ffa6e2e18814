// The agent's notifications on a stand-in notification server on the test's private session bus.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "monitor/notify/IncomingNotificationService.hpp"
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

} // namespace

// A batch's notification takes the place of ours still on screen, so a large arrival shows one
// notification that counts what is unreviewed; one the user closed is not replaced.
TEST(IncomingNotificationService, ABatchReplacesTheNotificationStillShownButNotAClosedOne) {
    test::NotificationServerStub server;
    DesktopNotifications center("Veradon", "veradon", "veradon");
    IncomingNotificationService service(center);
    std::mutex mutex;
    std::optional<Uuid> opened;
    service.listen([&](const Uuid& review) {
        std::lock_guard lock(mutex);
        opened = review;
    });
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
    ASSERT_TRUE(test::pollUntil([&] {
        std::lock_guard lock(mutex);
        return opened.has_value();
    }));
    EXPECT_EQ(*opened, second.id);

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
