// The agent's commit of a found duplicate and the notification outbox with its batches.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "core/store/FingerprintStore.hpp"

namespace veradon {

namespace {

double nowSince1970() { return Date::now().secondsSince1970(); }

constexpr double kNotificationDelay = 1.25;

// Whether nothing is at the path (a folder above it that cannot be entered says nothing).
bool isKnownGone(const std::string& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found;
}

bool isConfirmed(const IncomingDuplicateEvent& event) {
    return std::any_of(event.decisions.begin(), event.decisions.end(), [](const MatchDecision& decision) {
        return decision.kind == MatchKind::exact || decision.kind == MatchKind::same;
    });
}

// A batch's own event ids as `event_ids` holds them (in rows from before batches named the batches
// they carry, the carried ids are there too).
std::vector<std::string> eventIDList(const Json& list) {
    if (!list.is_array()) throw json::JsonError("the review's event list is not an array");
    std::vector<std::string> ids;
    ids.reserve(list.size());
    for (const auto& id : list) ids.push_back(json::asString(id));
    return ids;
}

// An earlier batch carried into a batch (an element of `carried_json`): its id, and the ids of its
// list that were neither unread nor listed yet when it was carried, which stay out.
struct CarriedBatch {
    std::string batch;
    std::vector<std::string> excluded;
};

std::vector<CarriedBatch> carriedBatches(const Json& list) {
    if (!list.is_array()) throw json::JsonError("the review's carried batches are not a list");
    std::vector<CarriedBatch> carried;
    carried.reserve(list.size());
    for (const auto& entry : list) {
        carried.push_back({json::requireString(entry, "batch"), eventIDList(json::requireArray(entry, "excluded"))});
    }
    return carried;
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
    auto row = database().prepare("SELECT event_ids, carried_json, delivered_at IS NULL FROM monitor_batches WHERE id=?;");
    std::deque<std::vector<CarriedBatch>> carries; // of the batches read; its elements stay in place
    std::vector<std::string> reversed;
    std::unordered_set<std::string> listed;
    std::unordered_map<std::string, int> excluded; // left out by the carries on the way down, with their number
    struct Step {
        const CarriedBatch* carry;
        bool leaving;
    };
    std::vector<Step> steps;
    // Reads a batch and takes its own ids (back to front; of a carried batch only those neither listed
    // nor left out), then schedules the batches it carried in the order they were carried. The list
    // is built back to front, so an id carried again stays where it is listed already, as when the
    // carry put the new ids in front.
    const auto take = [&](const std::string& id, bool requested) {
        row.reset();
        row.bindText(1, id);
        if (!row.step() || (requested && undeliveredOnly && !row.columnBool(2))) return false;
        const auto ids = row.columnData(0);
        if (!ids) return false;
        const auto own = eventIDList(decodeJSON(*ids));
        const auto carried = row.columnData(1);
        const auto& batchCarries = carries.emplace_back(carried ? carriedBatches(decodeJSON(*carried))
                                                                : std::vector<CarriedBatch>{});
        for (auto each = own.rbegin(); each != own.rend(); ++each) {
            if (requested) {
                listed.insert(*each);
                reversed.push_back(*each);
            } else if (!excluded.contains(*each) && listed.insert(*each).second) {
                reversed.push_back(*each);
            }
        }
        for (auto carry = batchCarries.rbegin(); carry != batchCarries.rend(); ++carry) {
            steps.push_back({&*carry, true});
            steps.push_back({&*carry, false});
        }
        return true;
    };
    if (!take(batch.id.text(), true)) return std::nullopt;
    // Each batch is read once: a reference back up the chain (damaged data) or to a batch that is
    // gone adds nothing.
    std::unordered_set<std::string> read{batch.id.text()};
    while (!steps.empty()) {
        const Step step = steps.back();
        steps.pop_back();
        for (const auto& id : step.carry->excluded) {
            if (!step.leaving) {
                ++excluded[id];
            } else if (--excluded[id] == 0) {
                excluded.erase(id);
            }
        }
        if (!step.leaving && read.insert(step.carry->batch).second) take(step.carry->batch, false);
    }
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

std::size_t FingerprintStore::carryUnreadIntoNotificationBatch(const IncomingReviewRequest& from,
                                                        const IncomingReviewRequest& into) {
    std::lock_guard lock(databaseLock_);
    SQLiteDatabase::Transaction transaction(database());
    const auto target = notificationBatchEventIDs(into, true);
    const auto source = notificationBatchEventIDs(from, false);
    if (!target || !source) return 0;
    std::unordered_set<std::string> listed(target->begin(), target->end());
    std::size_t carried = 0;
    std::vector<std::string> excluded;
    auto unread = database().prepare(
        "SELECT new_asset_path FROM incoming_duplicate_events WHERE id=? AND review_state='unread';");
    for (const auto& id : *source) {
        if (!listed.insert(id).second) continue;
        unread.reset();
        unread.bindText(1, id);
        if (unread.step() && !isKnownGone(unread.columnText(0).value_or(""))) {
            ++carried;
        } else {
            excluded.push_back(id);
        }
    }
    if (carried == 0) return 0;
    // `into` names `from` rather than copying its ids, so a long run of carries stores each id once.
    auto current = database().prepare("SELECT carried_json FROM monitor_batches WHERE id=?;");
    current.bindText(1, into.id.text());
    std::optional<std::vector<std::uint8_t>> stored;
    if (current.step()) stored = current.columnData(0);
    Json list = stored ? decodeJSON(*stored) : Json::array(); // its shape was checked by the read above
    list.push_back(Json{{"batch", from.id.text()}, {"excluded", excluded}});
    auto update = database().prepare("UPDATE monitor_batches SET carried_json=? WHERE id=?;");
    update.bindData(1, encodeJSON(list));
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
