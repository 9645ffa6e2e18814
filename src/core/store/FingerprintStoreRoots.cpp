// Library roots (the authorized folders) and the maintenance commands on cache rows.

#include <bit>

#include "core/store/FingerprintStore.hpp"

namespace veradon {

namespace {

double nowSince1970() { return Date::now().secondsSince1970(); }

} // namespace

std::string_view FingerprintStore::flagColumnName(FlagColumn column) {
    // Only these two names are ever spliced into statement text.
    return column == FlagColumn::ignored ? "ignored" : "protected";
}

std::vector<LibraryRoot> FingerprintStore::libraryRoots() {
    std::lock_guard lock(databaseLock_);
    auto row = database().prepare(
        "SELECT id, bookmark_data, display_name, path, monitor_enabled, comparison_enabled, last_event_id, "
        "last_indexed_at, monitoring_choice, event_volume_id, initial_reconciliation_pending "
        "FROM library_roots ORDER BY path;");
    std::vector<LibraryRoot> roots;
    while (row.nextRow()) {
        auto id = row.columnText(0);
        auto bookmark = row.columnData(1);
        auto displayName = row.columnText(2);
        auto path = row.columnText(3);
        if (!id || !bookmark || bookmark->empty() || !displayName || !path) continue;
        LibraryRoot root;
        root.id = std::move(*id);
        root.bookmarkData = std::move(*bookmark);
        root.displayName = std::move(*displayName);
        root.path = normalizedPath(*path);
        root.monitorEnabled = row.columnBool(4);
        root.comparisonEnabled = row.columnBool(5);
        if (const auto cursor = row.columnOptionalInt64(6)) root.lastEventID = std::bit_cast<std::uint64_t>(*cursor);
        if (const auto indexed = row.columnOptionalDouble(7)) root.lastIndexedAt = Date::fromSecondsSince1970(*indexed);
        const auto choice = row.columnText(8);
        root.monitoringChoice = choice ? parse<LibraryMonitoringChoice>(*choice).value_or(LibraryMonitoringChoice::automatic)
                                       : LibraryMonitoringChoice::automatic;
        root.eventVolumeID = row.columnText(9);
        root.initialReconciliationPending = row.columnBool(10);
        roots.push_back(std::move(root));
    }
    return roots;
}

void FingerprintStore::upsertLibraryRoot(const LibraryRoot& root) {
    std::lock_guard lock(databaseLock_);
    // The root and the cached files it claims, together or not at all.
    SQLiteDatabase::Transaction transaction(database());
    upsertLibraryRootAndBackfillFingerprints(root);
    transaction.commit();
}

void FingerprintStore::upsertLibraryRootAndBackfillFingerprints(const LibraryRoot& root) {
    const std::string path = normalizedPath(root.path);
    auto upsert = database().prepare(
        "INSERT INTO library_roots (id, bookmark_data, display_name, path, monitor_enabled, comparison_enabled, "
        "last_event_id, last_indexed_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(path) DO UPDATE SET bookmark_data = excluded.bookmark_data, display_name = excluded.display_name, "
        "monitor_enabled = excluded.monitor_enabled, comparison_enabled = excluded.comparison_enabled, "
        "last_event_id = COALESCE(excluded.last_event_id, library_roots.last_event_id), "
        "last_indexed_at = COALESCE(excluded.last_indexed_at, library_roots.last_indexed_at), "
        "baseline_pending = CASE WHEN excluded.last_indexed_at IS NULL THEN library_roots.baseline_pending ELSE 0 END, "
        "updated_at = excluded.updated_at;");
    upsert.bindText(1, root.id);
    upsert.bindData(2, root.bookmarkData);
    upsert.bindText(3, root.displayName);
    upsert.bindText(4, path);
    upsert.bindBool(5, root.monitorEnabled);
    upsert.bindBool(6, root.comparisonEnabled);
    upsert.bindOptionalInt64(7, root.lastEventID ? std::optional(std::bit_cast<std::int64_t>(*root.lastEventID))
                                                 : std::nullopt);
    upsert.bindOptionalDouble(8, root.lastIndexedAt ? std::optional(root.lastIndexedAt->secondsSince1970())
                                                    : std::nullopt);
    upsert.bindDouble(9, nowSince1970());
    upsert.run();
    // Indexed by a scan: its files have rows again, and what the agent recorded of them after the
    // cache was emptied has served.
    if (root.lastIndexedAt) {
        auto indexed = database().prepare(
            "DELETE FROM monitor_baseline WHERE root_id = (SELECT id FROM library_roots WHERE path = ?);");
        indexed.bindText(1, path);
        indexed.run();
    }

    // Cached files under the root that have no root yet take its id; the prefix ends in "/" so that
    // "/m/MediaArchive" is not taken for a folder inside "/m/Media".
    const std::string prefix = path == "/" ? path : path + "/";
    auto backfill = database().prepare(
        "UPDATE fingerprints SET root_id = (SELECT id FROM library_roots WHERE path = ?) "
        "WHERE root_id IS NULL AND (path = ? OR instr(path, ?) = 1);");
    backfill.bindText(1, path);
    backfill.bindText(2, path);
    backfill.bindText(3, prefix);
    backfill.run();
}

void FingerprintStore::activateAutomaticallyScannedRoots() {
    std::lock_guard lock(databaseLock_);
    database().execute("UPDATE library_roots SET monitor_enabled = CASE\n"
                       "  WHEN monitoring_choice = 'excluded' THEN 0\n"
                       "  WHEN monitoring_choice = 'included' OR last_indexed_at IS NOT NULL THEN 1 ELSE 0 END;");
}

void FingerprintStore::setLibraryRootMonitorEnabled(bool enabled, const std::string& rootID) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(
        "UPDATE library_roots SET monitor_enabled = ?, monitoring_choice = CASE WHEN ? = 1 THEN 'included' ELSE "
        "'excluded' END, updated_at = ? WHERE id = ?;");
    statement.bindBool(1, enabled);
    statement.bindBool(2, enabled);
    statement.bindDouble(3, nowSince1970());
    statement.bindText(4, rootID);
    statement.run();
}

void FingerprintStore::setLibraryRootComparisonEnabled(bool enabled, const std::string& rootID) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("UPDATE library_roots SET comparison_enabled = ?, updated_at = ? WHERE id = ?;");
    statement.bindBool(1, enabled);
    statement.bindDouble(2, nowSince1970());
    statement.bindText(3, rootID);
    statement.run();
}

void FingerprintStore::setRootAutomatic(const std::string& rootID) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(
        "UPDATE library_roots SET monitoring_choice='automatic', monitor_enabled=(last_indexed_at IS NOT NULL) WHERE id=?;");
    statement.bindText(1, rootID);
    statement.run();
}

void FingerprintStore::stopWatchingLibraryRoot(const std::string& rootID) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(
        "UPDATE library_roots SET monitor_enabled = 0, monitoring_choice = 'automatic', last_indexed_at = NULL, "
        "event_volume_id = NULL, last_event_id = NULL, initial_reconciliation_pending = 1, updated_at = ? WHERE id = ?;");
    statement.bindDouble(1, nowSince1970());
    statement.bindText(2, rootID);
    statement.run();
}

// ---- flags of cached files ---------------------------------------------------------------------

void FingerprintStore::setBooleanColumn(FlagColumn column, bool value, const VideoAsset& asset) {
    auto statement = database().prepare("UPDATE fingerprints\nSET " +
                                        std::string(flagColumnName(column)) +
                                        " = ?, updated_at = ?\nWHERE path = ?;");
    statement.bindBool(1, value);
    statement.bindDouble(2, nowSince1970());
    statement.bindText(3, asset.url.path());
    statement.run();
}

void FingerprintStore::setBooleanColumnForAllRows(FlagColumn column, bool value) {
    auto statement = database().prepare("UPDATE fingerprints\nSET " +
                                        std::string(flagColumnName(column)) +
                                        " = ?, updated_at = ?;");
    statement.bindBool(1, value);
    statement.bindDouble(2, nowSince1970());
    statement.run();
}

void FingerprintStore::setProtected(bool isProtected, const VideoAsset& asset) {
    std::lock_guard lock(databaseLock_);
    setBooleanColumn(FlagColumn::protected_, isProtected, asset);
}

void FingerprintStore::clearIgnoredFlags() {
    std::lock_guard lock(databaseLock_);
    setBooleanColumnForAllRows(FlagColumn::ignored, false);
}

void FingerprintStore::clearProtectedFlags() {
    std::lock_guard lock(databaseLock_);
    setBooleanColumnForAllRows(FlagColumn::protected_, false);
}

void FingerprintStore::removeAllFingerprints() {
    std::lock_guard lock(databaseLock_);
    {
        // All three tables or none: a failure leaves runs, their items and the cache as they were.
        SQLiteDatabase::Transaction transaction(database());
        database().execute("DELETE FROM scan_items;");
        database().execute("DELETE FROM scan_runs;");
        database().execute("DELETE FROM fingerprints;");
        // Without rows, every video of a root would look new to the agent: its next whole-root
        // reconciliation records them as the library as it was (unless a scan indexes the root
        // first).
        database().execute("DELETE FROM monitor_baseline;");
        database().execute("UPDATE library_roots SET baseline_pending = 1, initial_reconciliation_pending = 1;");
        transaction.commit();
    }
    database().truncateWriteAheadLog();
    database().execute("VACUUM;");
    database().truncateWriteAheadLog();
}

} // namespace veradon
