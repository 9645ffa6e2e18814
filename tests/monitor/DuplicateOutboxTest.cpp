// The duplicate commit and the notification outbox on a temporary database.

#include <gtest/gtest.h>

#include "monitor/MonitorTestSupport.hpp"

using namespace veradon;

namespace {

// Checks how committing a duplicate event fills the notification outbox and how outbox rows are
// then grouped into batches and delivered. A test claims a queue item, builds an event by hand and
// passes both to commitIncomingDuplicate, which settles the queue item and, for some events, adds
// an outbox row. The batch calls then take those rows through prepare, attempt, clear and deliver.
// Calls go through the store, while the SQL checks read the same database over the library's
// second connection. Each test gets its own library, so queries without a WHERE see that test's
// rows alone.
class DuplicateOutbox : public ::testing::Test {
protected:
    test::MonitorLibrary library;
    // Refers into library, so library has to stay declared above it.
    FingerprintStore& store = library.db();
    int files = 0;

    // Writes a new file, queues it and claims it. The counter gives each call its own path
    // (in/0.mp4, then in/1.mp4), so no call re-queues an earlier item. The result is dereferenced
    // unchecked and is meant to be the file just written, so no other item may be due at that
    // moment.
    IncomingQueueItem claimedItem() {
        const auto url = library.writeFile("in/" + std::to_string(files++) + ".mp4", 10);
        store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
        // Puts the end of the settling wait at the epoch, so the item can be claimed at once
        // instead of after a real delay.
        library.raw().execute("UPDATE incoming_queue SET stable_at=0 WHERE path='" + url.path() + "';");
        return *store.nextQueueItemForProcessing();
    }
    // The event's file never exists on disk and is not the claimed item's file: event and item are
    // tied together just by being passed to the same commit. The review state keeps its default,
    // which the tests below expect to be unread.
    static IncomingDuplicateEvent event(const std::string& id, MatchKind kind) {
        IncomingDuplicateEvent e;
        e.id = id;
        e.newAsset.id = "new-" + id;
        e.newAsset.url = FileURL("/in/" + id + ".mp4");
        MatchDecision decision;
        decision.kind = kind;
        e.decisions = {decision};
        e.createdAt = Date::now();
        return e;
    }
    std::string count(const std::string& table) { return library.value("SELECT COUNT(*) FROM " + table + ";"); }
};

} // namespace

TEST_F(DuplicateOutbox, SupersededCommitLeavesNothing) {
    const auto item = claimedItem();
    // Queuing the same path between claim and commit makes the claim stale. The commit then has to
    // refuse as a whole: no event, no outbox row, and the item still waiting for another run.
    store.enqueueIncomingFile(item.url, std::nullopt, Date::now(), std::nullopt); // re-queued meanwhile
    EXPECT_FALSE(store.commitIncomingDuplicate(event("E1", MatchKind::exact), item));
    EXPECT_EQ(count("incoming_duplicate_events"), "0");
    EXPECT_EQ(count("monitor_outbox"), "0");
    EXPECT_EQ(library.value("SELECT state FROM incoming_queue;"), "waiting");
}

TEST_F(DuplicateOutbox, OutboxRowsOnlyForConfirmedEventsNotIgnored) {
    struct Case {
        MatchKind kind;
        std::optional<IncomingReviewState> stored;
        const char* outboxRows;
    };
    // Exact and same count as confirmed, probable does not. The last two cases store the event
    // beforehand: a reviewed one still gets its outbox row, an ignored one gets none.
    const Case cases[] = {
        {MatchKind::exact, std::nullopt, "1"},
        {MatchKind::same, std::nullopt, "1"},
        {MatchKind::probable, std::nullopt, "0"},
        {MatchKind::exact, IncomingReviewState::reviewed, "1"},
        {MatchKind::exact, IncomingReviewState::ignored, "0"},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string id = "E" + std::to_string(index++);
        SCOPED_TRACE(id);
        if (c.stored) {
            // Saved under the id the commit uses later, so the commit meets an existing event
            // whose state differs from the unread one it brings.
            auto stored = event(id, MatchKind::exact);
            stored.reviewState = *c.stored;
            store.saveIncomingDuplicateEvent(stored);
        }
        const auto item = claimedItem();
        ASSERT_TRUE(store.commitIncomingDuplicate(event(id, c.kind), item));
        EXPECT_EQ(library.value("SELECT COUNT(*) FROM monitor_outbox WHERE event_id='" + id + "';"), c.outboxRows);
        EXPECT_EQ(library.value("SELECT state FROM incoming_queue WHERE id='" + item.id + "';"), "verifiedDuplicate");
        // A stored event keeps its review state.
        EXPECT_EQ(store.incomingDuplicateEvent(id)->reviewState, c.stored.value_or(IncomingReviewState::unread));
    }
}

TEST_F(DuplicateOutbox, CommittingTwiceKeepsOneRowWithTheFirstTime) {
    ASSERT_TRUE(store.commitIncomingDuplicate(event("E", MatchKind::exact), claimedItem()));
    const auto first = library.value("SELECT enqueued_at FROM monitor_outbox;");
    // Same event id, but a second queue item, so the claim is valid and the commit succeeds.
    // Comparing the full row list with the first time shows both that no row was added and that
    // the time was not moved.
    ASSERT_TRUE(store.commitIncomingDuplicate(event("E", MatchKind::exact), claimedItem()));
    EXPECT_EQ(library.rows("SELECT enqueued_at FROM monitor_outbox;"), std::vector<std::string>{first});
}

TEST_F(DuplicateOutbox, OneBatchInFlight) {
    EXPECT_FALSE(store.nextNotificationDate());
    EXPECT_FALSE(store.prepareNotificationBatch());
    ASSERT_TRUE(store.commitIncomingDuplicate(event("A", MatchKind::exact), claimedItem()));
    ASSERT_TRUE(store.commitIncomingDuplicate(event("B", MatchKind::same), claimedItem()));
    const double enqueued = std::stod(library.value("SELECT MIN(enqueued_at) FROM monitor_outbox;"));
    // The date counts from the oldest waiting entry: if A came at 100.0 s and B at 100.1 s, it is
    // 101.25 s, so later arrivals don't keep pushing it back.
    EXPECT_NEAR(store.nextNotificationDate()->secondsSince1970(), enqueued + 1.25, 1e-3);

    // Called without waiting for that date: keeping to it is the caller's part.
    const auto batch = store.prepareNotificationBatch();
    ASSERT_TRUE(batch);
    EXPECT_EQ(library.value("SELECT event_ids FROM monitor_batches;"), R"(["A","B"])");
    EXPECT_EQ(store.incomingReviewEvents(*batch).size(), 2u);

    // An event arriving while the batch is open waits for the next batch.
    ASSERT_TRUE(store.commitIncomingDuplicate(event("C", MatchKind::exact), claimedItem()));
    EXPECT_EQ(store.prepareNotificationBatch(), batch);
    EXPECT_TRUE(store.beginNotificationAttempt(*batch));
    // An attempt can be begun once; a second begin is refused until the first is cleared as
    // rejected.
    EXPECT_FALSE(store.beginNotificationAttempt(*batch));
    store.clearRejectedNotificationAttempt(*batch);
    EXPECT_TRUE(store.beginNotificationAttempt(*batch));
    EXPECT_EQ(store.prepareNotificationBatch(), batch); // attempted batches are reused too

    store.markNotificationDelivered(*batch);
    // C has no batch yet, so the WHERE leaves it out; A and B must share one delivery time, the
    // same one their batch carries.
    EXPECT_EQ(library.value("SELECT COUNT(DISTINCT delivered_at) FROM monitor_outbox WHERE batch_id IS NOT NULL;"), "1");
    EXPECT_EQ(library.value("SELECT b.delivered_at = o.delivered_at FROM monitor_batches b JOIN monitor_outbox o "
                            "ON o.batch_id=b.id LIMIT 1;"),
              "1");
    EXPECT_FALSE(store.beginNotificationAttempt(*batch));
    const auto attempted = library.value("SELECT attempted_at FROM monitor_batches;");
    store.clearRejectedNotificationAttempt(*batch); // a delivered batch is left alone
    EXPECT_EQ(library.value("SELECT attempted_at FROM monitor_batches;"), attempted);

    // With the first batch delivered, C is free to go into a new one.
    const auto next = store.prepareNotificationBatch();
    ASSERT_TRUE(next);
    EXPECT_NE(next, batch);
    EXPECT_EQ(library.value("SELECT event_ids FROM monitor_batches WHERE id='" + next->id.text() + "';"), R"(["C"])");
}

TEST_F(DuplicateOutbox, EntriesOfReviewedOrDeletedEventsAreSettledQuietly) {
    ASSERT_TRUE(store.commitIncomingDuplicate(event("A", MatchKind::exact), claimedItem()));
    ASSERT_TRUE(store.commitIncomingDuplicate(event("B", MatchKind::exact), claimedItem()));
    store.markIncomingDuplicateEvent("A", IncomingReviewState::trashed);
    store.removeIncomingDuplicateEvents({"B"});
    // Trashing A and deleting B both end their pending entries, so there is no date to wake for
    // and nothing to put in a batch. The count holds whether an entry was removed or marked
    // delivered.
    EXPECT_FALSE(store.nextNotificationDate());
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM monitor_outbox WHERE delivered_at IS NULL;"), "0");
    EXPECT_FALSE(store.prepareNotificationBatch());
}
