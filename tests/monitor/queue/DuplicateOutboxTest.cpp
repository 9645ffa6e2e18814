// The duplicate commit and the notification outbox on a temporary database.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "monitor/MonitorTestSupport.hpp"

using namespace veradon;

namespace {

class DuplicateOutbox : public ::testing::Test {
protected:
    test::MonitorLibrary library;
    FingerprintStore& store = library.db();
    int files = 0;

    IncomingQueueItem claimedItem() {
        const auto url = library.writeFile("in/" + std::to_string(files++) + ".mp4", 10);
        store.enqueueIncomingFile(url, std::nullopt, Date::now(), std::nullopt);
        library.raw().execute("UPDATE incoming_queue SET stable_at=0 WHERE path='" + url.path() + "';");
        return *store.nextQueueItemForProcessing();
    }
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
    ASSERT_TRUE(store.commitIncomingDuplicate(event("E", MatchKind::exact), claimedItem()));
    EXPECT_EQ(library.rows("SELECT enqueued_at FROM monitor_outbox;"), std::vector<std::string>{first});
}

TEST_F(DuplicateOutbox, OneBatchInFlight) {
    EXPECT_FALSE(store.nextNotificationDate());
    EXPECT_FALSE(store.prepareNotificationBatch());
    ASSERT_TRUE(store.commitIncomingDuplicate(event("A", MatchKind::exact), claimedItem()));
    ASSERT_TRUE(store.commitIncomingDuplicate(event("B", MatchKind::same), claimedItem()));
    const double enqueued = std::stod(library.value("SELECT MIN(enqueued_at) FROM monitor_outbox;"));
    EXPECT_NEAR(store.nextNotificationDate()->secondsSince1970(), enqueued + 1.25, 1e-3);

    const auto batch = store.prepareNotificationBatch();
    ASSERT_TRUE(batch);
    EXPECT_EQ(library.value("SELECT event_ids FROM monitor_batches;"), R"(["A","B"])");
    EXPECT_EQ(store.incomingReviewEvents(*batch).size(), 2u);

    // An event arriving while the batch is open waits for the next batch.
    ASSERT_TRUE(store.commitIncomingDuplicate(event("C", MatchKind::exact), claimedItem()));
    EXPECT_EQ(store.prepareNotificationBatch(), batch);
    EXPECT_TRUE(store.beginNotificationAttempt(*batch));
    EXPECT_FALSE(store.beginNotificationAttempt(*batch));
    store.clearRejectedNotificationAttempt(*batch);
    EXPECT_TRUE(store.beginNotificationAttempt(*batch));
    EXPECT_EQ(store.prepareNotificationBatch(), batch); // attempted batches are reused too

    store.markNotificationDelivered(*batch);
    EXPECT_EQ(library.value("SELECT COUNT(DISTINCT delivered_at) FROM monitor_outbox WHERE batch_id IS NOT NULL;"), "1");
    EXPECT_EQ(library.value("SELECT b.delivered_at = o.delivered_at FROM monitor_batches b JOIN monitor_outbox o "
                            "ON o.batch_id=b.id LIMIT 1;"),
              "1");
    EXPECT_FALSE(store.beginNotificationAttempt(*batch));
    const auto attempted = library.value("SELECT attempted_at FROM monitor_batches;");
    store.clearRejectedNotificationAttempt(*batch); // a delivered batch is left alone
    EXPECT_EQ(library.value("SELECT attempted_at FROM monitor_batches;"), attempted);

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
    EXPECT_FALSE(store.nextNotificationDate());
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM monitor_outbox WHERE delivered_at IS NULL;"), "0");
    EXPECT_FALSE(store.prepareNotificationBatch());
}

namespace {

// The notification batches as the dispatcher leaves them: each new batch takes over the arrivals
// still unread of the one on screen, then is delivered.
class CarriedBatches : public DuplicateOutbox {
protected:
    // A new, undelivered batch of the given arrivals (event ids), their new files on disk.
    IncomingReviewRequest batchOf(const std::vector<std::string>& ids) {
        for (const auto& id : ids) {
            const auto item = claimedItem();
            auto arrival = event(id, MatchKind::exact);
            arrival.newAsset.url = item.url;
            EXPECT_TRUE(store.commitIncomingDuplicate(arrival, item));
        }
        const auto batch = store.prepareNotificationBatch();
        EXPECT_TRUE(batch);
        return batch.value_or(IncomingReviewRequest());
    }
    std::vector<std::string> review(const IncomingReviewRequest& batch) {
        std::vector<std::string> ids;
        for (const auto& e : store.incomingReviewEvents(batch)) ids.push_back(e.id);
        return ids;
    }
    std::vector<std::string> batchRows() { return library.rows("SELECT * FROM monitor_batches ORDER BY id;"); }
    void markReviewed(const std::string& id) { store.markIncomingDuplicateEvent(id, IncomingReviewState::reviewed); }
};

} // namespace

// A long arrival: every notification takes over the one on screen. Each batch stores its own
// arrivals and names the batch it took over, so the stored lists grow with the arrivals, not with
// arrivals times notifications, and the last review still lists every arrival in order.
TEST_F(CarriedBatches, AChainOfBatchesStoresEachArrivalOnce) {
    constexpr std::size_t kBatches = 60;
    std::vector<std::string> arrivals;
    std::optional<IncomingReviewRequest> shown;
    for (std::size_t i = 0; i < kBatches; ++i) {
        arrivals.push_back(Uuid::random().text());
        const auto batch = batchOf({arrivals.back()});
        if (shown) {
            EXPECT_EQ(store.carryUnreadIntoNotificationBatch(*shown, batch), i);
        }
        store.markNotificationDelivered(batch);
        shown = batch;
    }
    EXPECT_EQ(review(*shown), arrivals);
    // About 40 bytes of own id and 60 of reference per batch; copying every carried id instead
    // stores about 70,000 bytes here.
    const auto stored = std::stoul(
        library.value("SELECT SUM(length(event_ids)) + SUM(COALESCE(length(carried_json), 0)) FROM monitor_batches;"));
    EXPECT_LT(stored, kBatches * 150) << stored;
}

// The review of a batch lists what was unread when it took over another: an arrival reviewed
// before stays out, one reviewed after stays in (a review window reads its list again after its
// own Trash). The count is the arrivals put in; a carry that puts none in stores nothing.
TEST_F(CarriedBatches, ACarryKeepsWhatWasUnreadAtItsTime) {
    const auto a = batchOf({"A1", "A2", "A3"});
    store.markNotificationDelivered(a);
    markReviewed("A1");
    const auto b = batchOf({"B1"});
    EXPECT_EQ(store.carryUnreadIntoNotificationBatch(a, b), 2u);
    EXPECT_EQ(review(b), (std::vector<std::string>{"A2", "A3", "B1"}));
    markReviewed("A2");
    EXPECT_EQ(review(b), (std::vector<std::string>{"A2", "A3", "B1"}));

    const auto unchanged = batchRows();
    EXPECT_EQ(store.carryUnreadIntoNotificationBatch(a, b), 0u);                     // carried already
    EXPECT_EQ(store.carryUnreadIntoNotificationBatch(b, b), 0u);                     // itself
    EXPECT_EQ(store.carryUnreadIntoNotificationBatch(IncomingReviewRequest(), b), 0u); // no such batch
    EXPECT_EQ(store.carryUnreadIntoNotificationBatch(b, a), 0u);                     // a was delivered
    EXPECT_EQ(batchRows(), unchanged);
    store.markNotificationDelivered(b);

    // Two batches on screen are taken over by one: the later carry comes first, an arrival listed
    // already keeps its place.
    const auto x = batchOf({"X1"});
    store.markNotificationDelivered(x);
    const auto c = batchOf({"C1"});
    EXPECT_EQ(store.carryUnreadIntoNotificationBatch(b, c), 2u); // A3 and B1; A2 was reviewed
    markReviewed("A3");
    EXPECT_EQ(store.carryUnreadIntoNotificationBatch(x, c), 1u);
    EXPECT_EQ(store.carryUnreadIntoNotificationBatch(a, c), 0u); // A3 is listed, A1 and A2 reviewed
    EXPECT_EQ(review(c), (std::vector<std::string>{"X1", "A3", "B1", "C1"}));
    store.markNotificationDelivered(c);

    const auto d = batchOf({"D1"});
    EXPECT_EQ(store.carryUnreadIntoNotificationBatch(c, d), 3u); // X1, B1, C1
    EXPECT_EQ(review(d), (std::vector<std::string>{"X1", "B1", "C1", "D1"}));
}

// Stored references are followed once each: a batch named again up the chain or one that is gone
// adds nothing; a damaged list of references is an error like a damaged list of ids.
TEST_F(CarriedBatches, DamagedReferencesNeitherLoopNorHideTheOwnArrivals) {
    for (const char* id : {"P1", "Q1"}) store.saveIncomingDuplicateEvent(event(id, MatchKind::exact));
    const auto p = store.createIncomingReview({"P1"});
    const auto q = store.createIncomingReview({"Q1"});
    const auto setCarried = [&](const IncomingReviewRequest& batch, const std::string& json) {
        library.raw().execute("UPDATE monitor_batches SET carried_json=" +
                              (json.empty() ? std::string("NULL") : "CAST('" + json + "' AS BLOB)") + " WHERE id='" +
                              batch.id.text() + "';");
    };
    const auto naming = [](const IncomingReviewRequest& batch) {
        return R"({"batch":")" + batch.id.text() + R"(","excluded":[]})";
    };
    struct Case {
        const char* name;
        std::string pCarries;
        std::string qCarries;
        std::vector<std::string> pReview;
    };
    const Case cases[] = {
        {"each names the other", "[" + naming(q) + "]", "[" + naming(p) + "]", {"Q1", "P1"}},
        {"names itself", "[" + naming(p) + "]", "", {"P1"}},
        {"names a batch that is gone", "[" + naming(IncomingReviewRequest()) + "," + naming(q) + "]", "", {"Q1", "P1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setCarried(p, c.pCarries);
        setCarried(q, c.qCarries);
        EXPECT_EQ(review(p), c.pReview);
    }
    setCarried(q, "");
    for (const char* damaged : {"not json", "{}", R"([{"batch":"x"}])", R"([{"batch":1,"excluded":[]}])"}) {
        SCOPED_TRACE(damaged);
        setCarried(p, damaged);
        EXPECT_THROW(store.incomingReviewEvents(p), json::JsonError);
    }
}
