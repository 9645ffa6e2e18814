/*
 * Keeps the found duplicates and the review batches that show them, counts the queue by state and
 * exchanges commands, status and configuration with the agent. An event is stored whole as JSON
 * beside columns for its date, state and path: the JSON is what reads return, while the columns
 * only sort and filter, so both have to be written together. Several methods call other locking
 * methods while they hold databaseLock_, so that lock has to be recursive.
 */
#include "core/store/FingerprintStore.hpp"

#include <algorithm>

namespace veradon {

namespace {

double nowSince1970() { return Date::now().secondsSince1970(); }

// FingerprintStoreCommands.cpp declares the same key for saveMonitorStatus. The two must stay
// equal, or monitorStatus reads a record that is never written.
constexpr std::string_view kMonitorStatusKey = "status";
constexpr std::string_view kMonitorConfigurationKey = "configuration";

} // namespace

// Takes no lock: the caller holds databaseLock_ and has bound every parameter. The event JSON must
// be column 0, and the order of the statement is kept.
std::vector<IncomingDuplicateEvent> FingerprintStore::readEvents(SQLiteStatement& statement) {
    std::vector<IncomingDuplicateEvent> events;
    while (statement.nextRow()) {
        const auto bytes = statement.columnData(0);
        if (!bytes) continue; // NULL or zero-length
        try {
            events.push_back(decodeRecord<IncomingDuplicateEvent>(*bytes));
        } catch (const json::JsonError&) {
            // An event that does not decode is left out of lists.
        }
    }
    return events;
}

// An upsert by id. A repeated save replaces the JSON and the review state but leaves created_at
// and new_asset_path as first stored, so sorting and the folder filter follow the first save.
void FingerprintStore::saveIncomingDuplicateEvent(const IncomingDuplicateEvent& event) {
    std::lock_guard lock(databaseLock_);
    const auto bytes = encodeJSON(Json(event));
    auto statement = database().prepare(
        "INSERT INTO incoming_duplicate_events(id,event_json,created_at,review_state,new_asset_path,updated_at)\n"
        "VALUES(?,?,?,?,?,?)\n"
        "ON CONFLICT(id) DO UPDATE SET event_json=excluded.event_json, review_state=excluded.review_state, "
        "updated_at=excluded.updated_at;");
    statement.bindText(1, event.id);
    statement.bindData(2, bytes);
    statement.bindDouble(3, event.createdAt.secondsSince1970());
    // The outbox queries test this column for 'unread' and never look into the JSON.
    statement.bindText(4, rawValue(event.reviewState));
    statement.bindText(5, event.newAsset.url.path());
    statement.bindDouble(6, nowSince1970());
    statement.run();
}

// Newest first. Without a limit all events are read; the placeholder is added only together with
// its binding.
std::vector<IncomingDuplicateEvent> FingerprintStore::incomingDuplicateEvents(std::optional<std::int32_t> limit) {
    std::lock_guard lock(databaseLock_);
    std::string sql = "SELECT event_json\nFROM incoming_duplicate_events\nORDER BY created_at DESC";
    sql += limit ? "\nLIMIT ?;" : ";";
    auto statement = database().prepare(sql);
    if (limit) statement.bindInt(1, *limit);
    return readEvents(statement);
}

// Covers subfolders too, since only the start of the path is compared. The closing slash keeps
// neighbours out: /a/in/ matches /a/in/x.mp4 but not /a/inbox/x.mp4.
std::vector<IncomingDuplicateEvent> FingerprintStore::incomingDuplicateEvents(std::string_view newAssetFolderPath) {
    std::lock_guard lock(databaseLock_);
    // A literal, case-sensitive prefix test: no character of the folder acts as a wildcard, and a
    // folder whose name differs only in case is another folder.
    const std::string prefix = normalizedPath(newAssetFolderPath) + "/";
    auto statement = database().prepare("SELECT event_json\n"
                                        "FROM incoming_duplicate_events\n"
                                        "WHERE instr(new_asset_path, ?) = 1\n"
                                        "ORDER BY created_at DESC");
    statement.bindText(1, prefix);
    return readEvents(statement);
}

// Rewrites the whole event so that its JSON and its state column agree. The lock spans the read
// and the save, so no other thread using this store can change the event in between. An unknown
// id, or an event the list left out as undecodable, changes nothing.
void FingerprintStore::markIncomingDuplicateEvent(std::string_view id, IncomingReviewState reviewState) {
    std::lock_guard lock(databaseLock_);
    auto events = incomingDuplicateEvents(std::nullopt);
    const auto found = std::find_if(events.begin(), events.end(), [&](const auto& event) { return event.id == id; });
    if (found == events.end()) return;
    found->reviewState = reviewState;
    saveIncomingDuplicateEvent(*found);
}

// Deletes event rows only. An outbox entry still waiting for a removed event is closed by
// nextNotificationDate, which no longer finds that event unread.
void FingerprintStore::removeIncomingDuplicateEvents(const std::set<std::string>& ids) {
    if (ids.empty()) return;
    std::lock_guard lock(databaseLock_);
    std::string sql = "DELETE FROM incoming_duplicate_events WHERE id IN (";
    for (std::size_t i = 0; i < ids.size(); ++i) sql += i == 0 ? "?" : ",?";
    sql += ");";
    auto statement = database().prepare(sql);
    int index = 1;
    for (const auto& id : ids) statement.bindText(index++, id); // a std::set is in ascending order
    statement.run();
}

// The batch is stored as already delivered, so prepareNotificationBatch, which resumes undelivered
// batches, does not pick it up for a notification. The ids are not checked here;
// incomingReviewEvents skips those without an event.
IncomingReviewRequest FingerprintStore::createIncomingReview(const std::vector<std::string>& eventIDs) {
    std::lock_guard lock(databaseLock_);
    IncomingReviewRequest request;
    const auto bytes = encodeJSON(Json(eventIDs));
    auto statement = database().prepare("INSERT INTO monitor_batches(id,event_ids,created_at,delivered_at) VALUES(?,?,?,?);");
    statement.bindText(1, request.id.text());
    statement.bindData(2, bytes);
    statement.bindDouble(3, nowSince1970());
    statement.bindDouble(4, nowSince1970());
    statement.run("Could not open results");
    return request;
}

// Unlike the lists, this lets the decoding error of a damaged event reach the caller.
std::optional<IncomingDuplicateEvent> FingerprintStore::incomingDuplicateEvent(std::string_view id) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("SELECT event_json FROM incoming_duplicate_events WHERE id=?;");
    statement.bindText(1, id);
    if (!statement.step()) return std::nullopt;
    const auto bytes = statement.columnData(0);
    if (!bytes) return std::nullopt;
    return decodeRecord<IncomingDuplicateEvent>(*bytes);
}

std::vector<IncomingDuplicateEvent> FingerprintStore::incomingReviewEvents(const IncomingReviewRequest& request) {
    std::lock_guard lock(databaseLock_);
    // Passing false accepts delivered batches as well, which those of createIncomingReview are
    // from the start. The call takes no lock of its own and relies on the one held here.
    const auto ids = notificationBatchEventIDs(request, false);
    if (!ids) return {};
    std::vector<IncomingDuplicateEvent> events;
    for (const auto& id : *ids) {
        if (auto event = incomingDuplicateEvent(id)) events.push_back(std::move(*event));
    }
    return events;
}

// A state without rows is absent from the map rather than present with zero, and a state text that
// does not parse is skipped.
std::map<IncomingProcessingState, std::int32_t> FingerprintStore::queueStateCounts() {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("SELECT state, COUNT(*)\nFROM incoming_queue\nGROUP BY state;");
    std::map<IncomingProcessingState, std::int32_t> counts;
    while (statement.nextRow()) {
        const auto text = statement.columnText(0);
        if (!text) continue;
        if (const auto state = parse<IncomingProcessingState>(*text)) counts[*state] = statement.columnInt(1);
    }
    return counts;
}

void FingerprintStore::saveMonitorCommand(const MonitorCommand& command) {
    std::lock_guard lock(databaseLock_);
    const auto bytes = encodeJSON(Json(command));
    auto statement = database().prepare("INSERT INTO monitor_commands(id,payload) VALUES(?,?);");
    statement.bindText(1, command.id.text());
    statement.bindData(2, bytes);
    statement.run();
}

// The test for acknowledgement is part of the DELETE, so a command cannot be acknowledged between
// a check and its removal. False means that the id is unknown or the command was already
// acknowledged.
bool FingerprintStore::withdrawMonitorCommand(const Uuid& id) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("DELETE FROM monitor_commands WHERE id=? AND acknowledged_at IS NULL;");
    statement.bindText(1, id.text());
    statement.run();
    return database().changes() > 0;
}

std::optional<MonitorStatus> FingerprintStore::monitorStatus() {
    std::lock_guard lock(databaseLock_);
    return monitorValue<MonitorStatus>(kMonitorStatusKey);
}

std::optional<MonitorConfiguration> FingerprintStore::monitorConfiguration() {
    std::lock_guard lock(databaseLock_);
    return monitorValue<MonitorConfiguration>(kMonitorConfigurationKey);
}

void FingerprintStore::saveMonitorConfiguration(const MonitorConfiguration& configuration) {
    std::lock_guard lock(databaseLock_);
    setMonitorValue(kMonitorConfigurationKey, configuration);
}

} // namespace veradon
