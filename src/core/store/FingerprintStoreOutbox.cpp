// The agent's commit of a found duplicate and the notification outbox with its batches.

#include <algorithm>
#include <set>

#include "core/store/FingerprintStore.hpp"

namespace veradon {

namespace {

double nowSince1970() { return Date::now().secondsSince1970(); }

constexpr double kNotificationDelay = 1.25;

bool isConfirmed(const IncomingDuplicateEvent& event) {
    return std::any_of(event.decisions.begin(), event.decisions.end(), [](const MatchDecision& decision) {
        return decision.kind == MatchKind::exact || decision.kind == MatchKind::same;
    });
}

} // namespace

bool FingerprintStore::commitIncomingDuplicate(const IncomingDuplicateEvent& event, const IncomingQueueItem& item) {
    std::lock_guard lock(databaseLock_);
    SQLiteDatabase::Transaction transaction(database());
    if (!updateQueueItem(item, IncomingProcessingState::verifiedDuplicate, std::nullopt)) return false; // rolled back
    const auto stored = incomingDuplicateEvent(event.id);
    if (!stored) saveIncomingDuplicateEvent(event);
    if (isConfirmed(event) && (!stored || stored->reviewState != IncomingReviewState::ignored)) {
        auto insert = database().prepare("INSERT OR IGNORE INTO monitor_outbox(event_id,enqueued_at) VALUES(?,?);");
        insert.bindText(1, event.id);
        insert.bindDouble(2, nowSince1970());
        insert.run();
    }
    transaction.commit();
    return true;
}

std::optional<Date> FingerprintStore::nextNotificationDate() {
    std::lock_guard lock(databaseLock_);
    database().execute(
        "UPDATE monitor_outbox SET delivered_at=strftime('%s','now') WHERE delivered_at IS NULL AND event_id NOT IN "
        "(SELECT id FROM incoming_duplicate_events WHERE review_state='unread');");
    auto statement = database().prepare("SELECT MIN(enqueued_at) FROM monitor_outbox WHERE delivered_at IS NULL;");
    if (!statement.nextRow()) return std::nullopt;
    const auto earliest = statement.columnOptionalDouble(0);
    if (!earliest) return std::nullopt;
    return Date::fromSecondsSince1970(*earliest + kNotificationDelay);
}

std::optional<IncomingReviewRequest> FingerprintStore::prepareNotificationBatch() {
    std::lock_guard lock(databaseLock_);
    SQLiteDatabase::Transaction transaction(database());
    {
        auto open = database().prepare(
            "SELECT id FROM monitor_batches WHERE delivered_at IS NULL ORDER BY created_at LIMIT 1;");
        if (open.nextRow()) {
            if (const auto text = open.columnText(0)) {
                if (const auto id = Uuid::parse(*text)) {
                    transaction.commit();
                    return IncomingReviewRequest{*id};
                }
            }
        }
    }
    std::vector<std::string> eventIDs;
    {
        auto entries = database().prepare(
            "SELECT o.event_id FROM monitor_outbox o INNER JOIN incoming_duplicate_events e ON e.id=o.event_id\n"
            "WHERE o.delivered_at IS NULL AND o.batch_id IS NULL AND e.review_state='unread' ORDER BY o.enqueued_at;");
        while (entries.nextRow()) {
            if (auto id = entries.columnText(0)) eventIDs.push_back(std::move(*id));
        }
    }
    if (eventIDs.empty()) {
        transaction.commit();
        return std::nullopt;
    }
    const Uuid batchID = Uuid::random();
    const auto idsJSON = encodeJSON(Json(eventIDs));
    auto insert = database().prepare("INSERT INTO monitor_batches(id,event_ids,created_at) VALUES(?,?,?);");
    insert.bindText(1, batchID.text());
    insert.bindData(2, idsJSON);
    insert.bindDouble(3, nowSince1970());
    insert.run("Could not save notification batch");
    // The batch id is bound rather than spliced into the text.
    auto assign = database().prepare(
        "UPDATE monitor_outbox SET batch_id=? WHERE delivered_at IS NULL AND batch_id IS NULL AND event_id IN "
        "(SELECT id FROM incoming_duplicate_events WHERE review_state='unread');");
    assign.bindText(1, batchID.text());
    assign.run();
    transaction.commit();
    return IncomingReviewRequest{batchID};
}

std::optional<std::vector<std::string>> FingerprintStore::notificationBatchEventIDs(const IncomingReviewRequest& batch,
                                                                                    bool undeliveredOnly) {
    auto statement = database().prepare(std::string("SELECT event_ids FROM monitor_batches WHERE id=?") +
                                        (undeliveredOnly ? " AND delivered_at IS NULL;" : ";"));
    statement.bindText(1, batch.id.text());
    if (!statement.step()) return std::nullopt;
    const auto bytes = statement.columnData(0);
    if (!bytes) return std::nullopt;
    const Json list = decodeJSON(*bytes);
    if (!list.is_array()) throw json::JsonError("the review's event list is not an array");
    std::vector<std::string> ids;
    for (const auto& id : list) ids.push_back(json::asString(id));
    return ids;
}

std::size_t FingerprintStore::carryUnreadIntoNotificationBatch(const IncomingReviewRequest& from,
                                                        const IncomingReviewRequest& into) {
    std::lock_guard lock(databaseLock_);
    SQLiteDatabase::Transaction transaction(database());
    const auto target = notificationBatchEventIDs(into, true);
    const auto source = notificationBatchEventIDs(from, false);
    if (!target || !source) return 0;
    std::set<std::string> listed(target->begin(), target->end());
    std::vector<std::string> merged;
    auto unread = database().prepare("SELECT 1 FROM incoming_duplicate_events WHERE id=? AND review_state='unread';");
    for (const auto& id : *source) {
        if (!listed.insert(id).second) continue;
        unread.reset();
        unread.bindText(1, id);
        if (unread.step()) merged.push_back(id);
    }
    if (merged.empty()) return 0;
    const std::size_t carried = merged.size();
    merged.insert(merged.end(), target->begin(), target->end());
    auto update = database().prepare("UPDATE monitor_batches SET event_ids=? WHERE id=?;");
    update.bindData(1, encodeJSON(Json(merged)));
    update.bindText(2, into.id.text());
    update.run("Could not save notification batch");
    transaction.commit();
    return carried;
}

bool FingerprintStore::beginNotificationAttempt(const IncomingReviewRequest& request) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(
        "UPDATE monitor_batches SET attempted_at=? WHERE id=? AND attempted_at IS NULL AND delivered_at IS NULL;");
    statement.bindDouble(1, nowSince1970());
    statement.bindText(2, request.id.text());
    statement.run("Could not record notification attempt");
    return database().changes() == 1;
}

void FingerprintStore::clearRejectedNotificationAttempt(const IncomingReviewRequest& request) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("UPDATE monitor_batches SET attempted_at=NULL WHERE id=? AND delivered_at IS NULL;");
    statement.bindText(1, request.id.text());
    statement.run("Could not reset rejected notification attempt");
}

void FingerprintStore::markNotificationDelivered(const IncomingReviewRequest& request) {
    std::lock_guard lock(databaseLock_);
    SQLiteDatabase::Transaction transaction(database());
    const double now = nowSince1970();
    auto batch = database().prepare("UPDATE monitor_batches SET delivered_at=? WHERE id=?;");
    batch.bindDouble(1, now);
    batch.bindText(2, request.id.text());
    batch.run("Could not acknowledge notification");
    auto outbox = database().prepare("UPDATE monitor_outbox SET delivered_at=? WHERE batch_id=?;");
    outbox.bindDouble(1, now);
    outbox.bindText(2, request.id.text());
    outbox.run("Could not acknowledge outbox");
    transaction.commit();
}

} // namespace veradon
