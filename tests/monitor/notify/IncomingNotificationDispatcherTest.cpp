// The notification dispatcher on the agent's loop, over a temporary outbox, with a recording server.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "monitor/MonitorTestSupport.hpp"
#include "monitor/notify/IncomingNotificationDispatcher.hpp"
#include "monitor/notify/IncomingNotificationService.hpp"
#include "support/CapturedLog.hpp"
#include "support/NotificationServerStub.hpp"
#include "support/Waiting.hpp"

using namespace veradon;
using namespace std::chrono_literals;

namespace {

IncomingDuplicateEvent event(const std::string& id, const std::string& file, MatchKind kind) {
    IncomingDuplicateEvent e;
    e.id = id;
    e.newAsset.id = "new-" + id;
    e.newAsset.url = FileURL("/in/" + file);
    MatchDecision decision;
    decision.kind = kind;
    e.decisions = {decision};
    e.createdAt = Date::now();
    return e;
}

class Dispatcher : public ::testing::Test {
protected:
    test::MonitorLibrary library;
    FingerprintStore& store = library.db();
    AgentLoop loop;
    std::jthread runner{[this] { loop.run(); }};
    std::mutex mutex;
    std::vector<std::vector<std::string>> delivered; // event ids per post
    std::vector<IncomingReviewRequest> requests;     // the batch per post
    std::vector<std::size_t> carriedCounts;          // earlier unread arrivals carried per post
    bool refuse = false;
    std::set<std::string> existing;
    int files = 0;

    ~Dispatcher() override {
        loop.quit();
        runner.join();
    }

    // Records the event, its new file written where the event names it (below the library).
    void commit(IncomingDuplicateEvent e) {
        const auto url = library.writeFile("in" + std::to_string(files++) + "/" + e.newAsset.url.lastPathComponent(), 10);
        e.newAsset.url = url;
        store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
        library.raw().execute("UPDATE incoming_queue SET stable_at=0 WHERE path='" + url.path() + "';");
        ASSERT_TRUE(store.commitIncomingDuplicate(e, *store.nextQueueItemForProcessing()));
    }
    std::unique_ptr<IncomingNotificationDispatcher> make() {
        return make([this](const std::vector<IncomingDuplicateEvent>& events, std::size_t carried,
                           const IncomingReviewRequest& request) {
            std::lock_guard lock(mutex);
            if (refuse) throw DesktopNotifications::PostError("org.freedesktop.DBus.Error.ServiceUnknown: none");
            std::vector<std::string> ids;
            for (const auto& e : events) ids.push_back(e.id);
            delivered.push_back(ids);
            requests.push_back(request);
            carriedCounts.push_back(carried);
        }, [this] {
            std::lock_guard lock(mutex);
            return existing;
        });
    }
    std::unique_ptr<IncomingNotificationDispatcher> make(IncomingNotificationDispatcher::Deliver deliver,
                                                         IncomingNotificationDispatcher::ExistingIdentifiers shown) {
        return std::make_unique<IncomingNotificationDispatcher>(loop, store.databaseURL(), std::move(deliver),
                                                                std::move(shown), [] { return true; });
    }
    // Runs `task` on the loop and waits for it.
    void onLoop(std::function<void()> task) { loop.call(std::move(task)); }
    std::string undelivered() { return library.value("SELECT COUNT(*) FROM monitor_outbox WHERE delivered_at IS NULL;"); }
    std::size_t posts() {
        std::lock_guard lock(mutex);
        return delivered.size();
    }
};

} // namespace

TEST_F(Dispatcher, ABatchIsPostedOnceAuthorizedAndSettled) {
    commit(event("E1", "a.mp4", MatchKind::exact));
    commit(event("E2", "b.mp4", MatchKind::same));
    auto dispatcher = make();
    onLoop([&] { dispatcher->schedule(false); });
    std::this_thread::sleep_for(1500ms); // past the 1.25 s the outbox waits for companions
    EXPECT_EQ(posts(), 0u) << "nothing is armed without authorization";

    test::CapturedLog log;
    onLoop([&] { dispatcher->schedule(true); });
    ASSERT_TRUE(test::pollUntil([&] { return undelivered() == "0"; }));
    ASSERT_EQ(posts(), 1u);
    EXPECT_EQ(delivered[0], (std::vector<std::string>{"E1", "E2"}));
    EXPECT_EQ(log.count("Notification batch submitted: 2 confirmed arrivals"), 1);
    EXPECT_EQ(log.count("Native notification requested: confirmed_to_request_ms="), 1);
    onLoop([&] { dispatcher->stop(); });
}

TEST_F(Dispatcher, ARefusedPostIsClearedForARetryAndKeptUndelivered) {
    commit(event("E1", "a.mp4", MatchKind::exact));
    refuse = true;
    test::CapturedLog log;
    auto dispatcher = make();
    onLoop([&] { dispatcher->schedule(true); });
    ASSERT_TRUE(test::pollUntil([&] { return log.count("Notification delivery deferred: ") == 1; }));
    EXPECT_EQ(undelivered(), "1");
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM monitor_batches WHERE attempted_at IS NOT NULL;"), "0");
    onLoop([&] { dispatcher->stop(); });
    EXPECT_EQ(posts(), 0u);
}

TEST_F(Dispatcher, AlreadyShownAndInterruptedBatchesAreSettledWithoutPosting) {
    commit(event("E1", "a.mp4", MatchKind::exact));
    {
        // An attempt that never settled (the agent ended while posting).
        const auto request = store.prepareNotificationBatch();
        ASSERT_TRUE(request);
        ASSERT_TRUE(store.beginNotificationAttempt(*request));
    }
    test::CapturedLog log;
    auto dispatcher = make();
    onLoop([&] { dispatcher->schedule(true); });
    ASSERT_TRUE(test::pollUntil([&] { return undelivered() == "0"; }));
    EXPECT_EQ(log.count("Interrupted notification attempt reconciled without resubmission"), 1);

    commit(event("E2", "b.mp4", MatchKind::exact));
    const auto request = store.prepareNotificationBatch();
    ASSERT_TRUE(request);
    {
        std::lock_guard lock(mutex);
        existing.insert(IncomingNotificationService::identifier(*request));
    }
    onLoop([&] { dispatcher->schedule(true); });
    ASSERT_TRUE(test::pollUntil([&] { return undelivered() == "0"; }));
    onLoop([&] { dispatcher->stop(); });
    EXPECT_EQ(posts(), 0u);
}

// A batch whose notification takes the place of the one on screen counts, and its review lists,
// that one's arrivals still unread; once that one is closed, a batch stands alone.
TEST_F(Dispatcher, ANewBatchTakesTheUnreadArrivalsOfTheNotificationOnScreenWithIt) {
    using Ids = std::vector<std::string>;
    struct Posted {
        Ids own;            // the batch's own events handed to the server
        std::size_t carried; // earlier unread arrivals counted with them
        Ids review;         // what the application's review of the batch lists
        bool operator==(const Posted&) const = default;
    };
    auto dispatcher = make();
    const auto post = [&](const IncomingDuplicateEvent& e, std::optional<std::size_t> shownPost) {
        {
            std::lock_guard lock(mutex);
            existing.clear();
            if (shownPost) existing.insert(IncomingNotificationService::identifier(requests.at(*shownPost)));
        }
        const std::size_t before = posts();
        commit(e);
        onLoop([&] { dispatcher->schedule(true); });
        EXPECT_TRUE(test::pollUntil([&] { return posts() == before + 1 && undelivered() == "0"; }));
        std::lock_guard lock(mutex);
        Posted posted{delivered.back(), carriedCounts.back(), {}};
        for (const auto& event : store.incomingReviewEvents(requests.back())) posted.review.push_back(event.id);
        return posted;
    };
    EXPECT_EQ(post(event("E1", "a.mp4", MatchKind::exact), std::nullopt), (Posted{{"E1"}, 0, {"E1"}}));
    EXPECT_EQ(post(event("E2", "b.mp4", MatchKind::same), 0), (Posted{{"E2"}, 1, {"E1", "E2"}}));
    // A reviewed arrival is not carried on.
    store.markIncomingDuplicateEvent("E1", IncomingReviewState::reviewed);
    EXPECT_EQ(post(event("E3", "c.mp4", MatchKind::exact), 1), (Posted{{"E3"}, 1, {"E2", "E3"}}));
    // Closed (nothing on screen): the next batch stands alone.
    EXPECT_EQ(post(event("E4", "d.mp4", MatchKind::exact), std::nullopt), (Posted{{"E4"}, 0, {"E4"}}));
    onLoop([&] { dispatcher->stop(); });
}

// Through the notification service on a stand-in server: the notification that takes the place of
// the one on screen counts only the arrivals still waiting there, not one whose new file the user
// has deleted meanwhile, and its review does not list that one.
TEST_F(Dispatcher, TheReplacingNotificationCountsOnlyArrivalsWhoseNewFileIsThere) {
    test::NotificationServerStub server;
    DesktopNotifications center("Veradon", "veradon", "veradon");
    IncomingNotificationService service(center);
    std::vector<IncomingReviewRequest> batches;
    auto dispatcher = make(
        [&](const std::vector<IncomingDuplicateEvent>& events, std::size_t carried, const IncomingReviewRequest& request) {
            service.deliver(events, request, carried);
            std::lock_guard lock(mutex);
            batches.push_back(request);
        },
        [&] { return service.existingIdentifiers(); });
    const auto postedAfter = [&](std::size_t count) {
        onLoop([&] { dispatcher->schedule(true); });
        return test::pollUntil([&] { return server.posted().size() == count && undelivered() == "0"; });
    };
    commit(event("E1", "a.mp4", MatchKind::exact));
    commit(event("E2", "b copy.mp4", MatchKind::exact));
    ASSERT_TRUE(postedAfter(1));
    EXPECT_EQ(server.posted().at(0).summary, "2 duplicate videos found");

    store.markIncomingDuplicateEvent("E1", IncomingReviewState::reviewed);
    std::filesystem::remove(store.incomingDuplicateEvent("E2")->newAsset.url.fsPath());
    commit(event("E3", "c.mp4", MatchKind::exact));
    ASSERT_TRUE(postedAfter(2));
    const auto replacing = server.posted().at(1);
    EXPECT_EQ(replacing.replacesID, server.posted().at(0).id);
    EXPECT_EQ(replacing.summary, "Duplicate video found");
    std::vector<std::string> review;
    for (const auto& listed : store.incomingReviewEvents(batches.at(1))) review.push_back(listed.id);
    EXPECT_EQ(review, std::vector<std::string>{"E3"});
    onLoop([&] { dispatcher->stop(); });
}

TEST(IncomingNotificationContent, TitleCountsConfirmedEventsAndTheBodyNamesTheLastOne) {
    EXPECT_EQ(IncomingNotificationService::title(1), "Duplicate video found");
    EXPECT_EQ(IncomingNotificationService::title(3), "3 duplicate videos found");
    EXPECT_EQ(IncomingNotificationService::body(event("E", "last.mov", MatchKind::same)),
              "Open Veradon to review the copies. last.mov");
    IncomingReviewRequest request(*Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_EQ(IncomingNotificationService::identifier(request), "incoming-E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

    // Without a server a batch of only probable matches posts nothing, so it cannot fail.
    DesktopNotifications center("Veradon", "veradon", "veradon");
    IncomingNotificationService service(center);
    EXPECT_NO_THROW(service.deliver({event("P", "p.mp4", MatchKind::probable)}, request));
    EXPECT_THROW(service.deliver({event("X", "x.mp4", MatchKind::exact)}, request), DesktopNotifications::PostError);
}
