// Scan runs, the stages their files reached, and finding a run to resume.

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/base/Localization.hpp"
#include "platform/base/Elapsed.hpp"

namespace veradon {

namespace {

// The nine stored counters, in column order.
constexpr std::int64_t ScanProgress::*kStoredCounters[] = {
    &ScanProgress::discoveredVideos, &ScanProgress::analyzedVideos,      &ScanProgress::screeningVideos,
    &ScanProgress::screenedVideos,   &ScanProgress::candidateVideos,     &ScanProgress::fingerprintedVideos,
    &ScanProgress::candidatePairs,   &ScanProgress::verifiedPairs,       &ScanProgress::probableGroups,
};
constexpr int kStoredCounterCount = static_cast<int>(std::size(kStoredCounters));

// The order must match kStoredCounters, since recoverableScanRun reads these columns back by
// position and beginScanRun writes one zero for each of them.
constexpr std::string_view kCounterColumns =
    "discovered_videos, analyzed_videos, screening_videos, screened_videos, candidate_videos, fingerprinted_videos, "
    "candidate_pairs, verified_pairs, probable_groups";

// Only this many of the most recently updated running or cancelled runs are examined, so a
// matching run further back is not found.
constexpr int kRecoveryCandidates = 12;

double nowSince1970() { return Date::now().secondsSince1970(); }

// Limits a counter to the 32-bit range before the cast, which would otherwise wrap: 3,000,000,000
// is stored as 2,147,483,647 rather than as a negative number.
std::int32_t clampedCounter(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// An empty name becomes NULL. The two progress updates then erase the stored file, while
// updateScanRunStatus keeps it through COALESCE.
std::optional<std::string> storedCurrentFile(const ScanProgress& progress) {
    if (progress.currentFile.empty()) return std::nullopt;
    return progress.currentFile;
}

// Roots are stored in the normalized form that recoverableScanRun compares with, so different
// spellings of one folder can still match.
Json normalizedPathList(const std::vector<FileURL>& urls) {
    Json list = Json::array();
    for (const auto& url : urls) list.push_back(FingerprintStore::normalizedPath(url.path()));
    return list;
}

} // namespace

// Fills nine consecutive parameters from `startingAt`: a start of 2 takes 2 to 10, and the caller
// continues at 11. The caller's SQL must list the counters in the order of kStoredCounters.
void FingerprintStore::bindProgress(SQLiteStatement& statement, const ScanProgress& progress, int startingAt) {
    for (int i = 0; i < kStoredCounterCount; ++i) {
        statement.bindInt(startingAt + i, clampedCounter(progress.*kStoredCounters[i]));
    }
}

// Calling this again with a known id reopens that run instead of adding a row. The roots, status
// and update time are replaced and the completion time and error are cleared, while the start
// time, discovered paths, phase and counters stay as stored, so that a resumed scan keeps its
// earlier progress.
void FingerprintStore::beginScanRun(const Uuid& id, const std::vector<FileURL>& roots) {
    std::lock_guard lock(databaseLock_);
    const double now = nowSince1970();
    const auto rootsJSON = encodeJSON(normalizedPathList(roots));
    auto statement = database().prepare(
        "INSERT INTO scan_runs (id, roots_json, discovered_paths_json, status, started_at, updated_at, completed_at, "
        "current_phase, current_file, " + std::string(kCounterColumns) + ", error_message) "
        "VALUES (?, ?, NULL, ?, ?, ?, NULL, NULL, NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, NULL) "
        "ON CONFLICT(id) DO UPDATE SET roots_json = excluded.roots_json, status = excluded.status, "
        "updated_at = excluded.updated_at, completed_at = NULL, error_message = NULL;");
    statement.bindText(1, id.text());
    statement.bindData(2, rootsJSON);
    statement.bindText(3, rawValue(ScanRunStatus::running));
    // Both times come from one clock reading, so a new run starts with equal values; on a conflict
    // only the update time is taken over.
    statement.bindDouble(4, now);
    statement.bindDouble(5, now);
    statement.run();
}

// Replaces the whole list of discovered paths together with the counters, and leaves the phase and
// status alone. The list is what recoverableScanRun later hands back, so a resumed scan can know
// the files already found.
void FingerprintStore::updateScanRunDiscoveredURLs(const Uuid& id, const std::vector<FileURL>& urls,
                                                   const ScanProgress& progress) {
    std::lock_guard lock(databaseLock_);
    const auto pathsJSON = encodeJSON(normalizedPathList(urls));
    auto statement = database().prepare(
        "UPDATE scan_runs SET discovered_paths_json = ?, discovered_videos = ?, analyzed_videos = ?, "
        "screening_videos = ?, screened_videos = ?, candidate_videos = ?, fingerprinted_videos = ?, "
        "candidate_pairs = ?, verified_pairs = ?, probable_groups = ?, current_file = ?, updated_at = ? WHERE id = ?;");
    statement.bindData(1, pathsJSON);
    bindProgress(statement, progress, 2);
    statement.bindOptionalText(11, storedCurrentFile(progress));
    statement.bindDouble(12, nowSince1970());
    statement.bindText(13, id.text());
    statement.run();
}

// Leaves the discovered paths and the status untouched, which keeps frequent progress updates from
// encoding the path list again. An id without a row changes nothing.
void FingerprintStore::updateScanRunProgress(const Uuid& id, std::optional<ScanPhase> phase,
                                             const ScanProgress& progress) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(
        "UPDATE scan_runs SET current_phase = ?, current_file = ?, discovered_videos = ?, analyzed_videos = ?, "
        "screening_videos = ?, screened_videos = ?, candidate_videos = ?, fingerprinted_videos = ?, "
        "candidate_pairs = ?, verified_pairs = ?, probable_groups = ?, updated_at = ? WHERE id = ?;");
    // Without a phase the column is set to NULL; the previous phase is not kept.
    statement.bindOptionalText(1, phase ? std::optional(std::string(rawValue(*phase))) : std::nullopt);
    statement.bindOptionalText(2, storedCurrentFile(progress));
    bindProgress(statement, progress, 3);
    statement.bindDouble(12, nowSince1970());
    statement.bindText(13, id.text());
    statement.run();
}

// Takes no lock itself: the mark methods below call it with databaseLock_ held. The completion
// time is set for whatever status is passed, so cancelled and abandoned runs get one too;
// beginScanRun clears it when the run is reopened.
void FingerprintStore::updateScanRunStatus(const Uuid& id, ScanRunStatus status,
                                           const std::optional<ScanProgress>& progress,
                                           const std::optional<std::string>& errorMessage) {
    const double now = nowSince1970();
    auto statement = database().prepare(
        "UPDATE scan_runs SET status = ?, completed_at = ?, error_message = ?, updated_at = ?, "
        "discovered_videos = COALESCE(?, discovered_videos), analyzed_videos = COALESCE(?, analyzed_videos), "
        "screening_videos = COALESCE(?, screening_videos), screened_videos = COALESCE(?, screened_videos), "
        "candidate_videos = COALESCE(?, candidate_videos), fingerprinted_videos = COALESCE(?, fingerprinted_videos), "
        "candidate_pairs = COALESCE(?, candidate_pairs), verified_pairs = COALESCE(?, verified_pairs), "
        "probable_groups = COALESCE(?, probable_groups), current_file = COALESCE(?, current_file) WHERE id = ?;");
    statement.bindText(1, rawValue(status));
    statement.bindDouble(2, now);
    statement.bindOptionalText(3, errorMessage);
    statement.bindDouble(4, now);
    if (progress) {
        bindProgress(statement, *progress, 5);
        statement.bindOptionalText(14, storedCurrentFile(*progress));
    } else {
        // With NULL in all ten parameters, each COALESCE falls back to the column's own value, so
        // the last saved counters and file survive.
        for (int index = 5; index <= 14; ++index) statement.bindNull(index);
    }
    statement.bindText(15, id.text());
    statement.run();
}

void FingerprintStore::markScanRunCompleted(const Uuid& id, const ScanProgress& progress) {
    std::lock_guard lock(databaseLock_);
    updateScanRunStatus(id, ScanRunStatus::completed, progress, std::nullopt);
}

void FingerprintStore::markScanRunCancelled(const Uuid& id, const ScanProgress& progress) {
    std::lock_guard lock(databaseLock_);
    updateScanRunStatus(id, ScanRunStatus::cancelled, progress, std::nullopt);
}

// No progress is at hand here, so the stored one stays. The new status takes the run out of the
// two that recoverableScanRun selects, and it is no longer offered for resuming.
void FingerprintStore::markScanRunAbandoned(const Uuid& id) {
    std::lock_guard lock(databaseLock_);
    updateScanRunStatus(id, ScanRunStatus::abandoned, std::nullopt, std::nullopt);
}

void FingerprintStore::recordScanItems(const Uuid& runID, const std::vector<ScanItem>& items) {
    if (items.empty()) return;
    // Taken before the lock, so the reported duration includes the time spent waiting for other
    // users of the database.
    const auto start = std::chrono::steady_clock::now();
    std::lock_guard lock(databaseLock_);
    const std::string run = runID.text();
    // One transaction for the whole batch spares a commit per item and makes the stages visible to
    // other connections together.
    SQLiteDatabase::Transaction transaction(database());
    {
        // Finalized before the transaction ends, on every path.
        auto insert = database().prepare("INSERT OR REPLACE INTO scan_items (run_id, path, stage, updated_at) VALUES (?, ?, ?, ?);");
        for (const auto& item : items) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this must come before the binds of each further item.
            insert.reset();
            insert.clearBindings();
            insert.bindText(1, run);
            insert.bindText(2, normalizedPath(item.url.path()));
            insert.bindText(3, rawValue(item.stage));
            insert.bindDouble(4, nowSince1970());
            insert.run();
        }
    }
    transaction.commit();
    ScanPerformanceMonitor::shared().recordDatabaseWrite(static_cast<std::int64_t>(items.size()), 1, secondsSince(start));
}

namespace {

// A stored JSON list of texts; NULL, empty bytes or anything else than a list of texts give nothing.
std::vector<std::string> storedPathList(const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (!bytes || bytes->empty()) return {};
    try {
        const Json list = json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (!list.is_array()) return {};
        std::vector<std::string> paths;
        for (const auto& element : list) {
            // One element of another type discards the whole list: ["/a", 5] gives nothing, not
            // "/a", so a damaged list is never taken for a shorter valid one.
            if (!element.is_string()) return {};
            paths.push_back(element.get<std::string>());
        }
        return paths;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// Walks the candidates from the most recently updated one and returns the first whose roots are
// the requested ones. An empty `rootPaths` puts no condition on the roots.
std::optional<RecoverableScanRun> FingerprintStore::recoverableScanRun(const std::vector<std::string>& rootPaths) {
    std::lock_guard lock(databaseLock_);
    std::set<std::string> wanted;
    for (const auto& path : rootPaths) wanted.insert(normalizedPath(path));

    auto row = database().prepare(
        "SELECT id, roots_json, discovered_paths_json, started_at, updated_at, current_phase, current_file, " +
        std::string(kCounterColumns) + " FROM scan_runs WHERE status IN (?, ?) ORDER BY updated_at DESC LIMIT " +
        std::to_string(kRecoveryCandidates) + ";");
    // A run keeps the running status until a mark method changes it, so a scan cut off by the end
    // of the process is found here as well as a cancelled one.
    row.bindText(1, rawValue(ScanRunStatus::running));
    row.bindText(2, rawValue(ScanRunStatus::cancelled));
    while (row.nextRow()) {
        const auto idText = row.columnText(0);
        const auto id = idText ? Uuid::parse(*idText) : std::nullopt;
        const auto rootsJSON = row.columnData(1);
        // A row without a readable id or without root data is passed over, and the search goes on
        // with the next older one.
        if (!id || !rootsJSON || rootsJSON->empty()) continue;
        std::vector<std::string> roots = storedPathList(rootsJSON);
        for (auto& root : roots) root = normalizedPath(root);
        // Compared as sets, so order and repeats do not matter: a stored [/b, /a, /b] matches a
        // request for /a and /b, but a request for /a alone does not.
        if (!wanted.empty() && std::set<std::string>(roots.begin(), roots.end()) != wanted) continue;

        RecoverableScanRun run;
        run.id = *id;
        for (const auto& root : roots) run.roots.emplace_back(root, true);
        // The column is NULL until updateScanRunDiscoveredURLs has run; the list is then empty and
        // the run is still returned.
        for (const auto& path : storedPathList(row.columnData(2))) run.discoveredURLs.emplace_back(path);
        run.startedAt = Date::fromSecondsSince1970(row.columnDouble(3));
        run.updatedAt = Date::fromSecondsSince1970(row.columnDouble(4));
        const auto phase = row.columnText(5);
        run.currentPhase = phase ? parseScanPhase(*phase) : std::nullopt;
        // Seven columns precede the counters in the SELECT, so counter(0) reads column 7 and
        // counter(8) column 15. Adding a column before them means changing this offset.
        const auto counter = [&](int i) { return row.columnInt64(7 + i); };
        run.progress = ScanProgress::make(counter(0), counter(1), counter(2), counter(3), counter(4), counter(5),
                                          counter(6), counter(7), counter(8),
                                          row.columnText(6).value_or(L10n::tr("Resuming scan")), run.currentPhase);
        return run;
    }
    return std::nullopt;
}

} // namespace veradon
