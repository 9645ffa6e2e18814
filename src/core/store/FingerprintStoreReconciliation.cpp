// The agent's event reconciliation: each library root's event cursor, and one batch of file-system
// changes turned into fingerprint and queue rows.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <thread>

#include <sys/stat.h>

#include "core/model/video/VideoAsset.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/files/paths/Bookmark.hpp"

namespace veradon {

namespace {

double nowSince1970() { return Date::now().secondsSince1970(); }

constexpr double kMissingRetentionSeconds = 2'592'000; // 30 days

std::int64_t storedEventID(std::uint64_t eventID) { return std::bit_cast<std::int64_t>(eventID); }

// Whether `path` is `folder` or lies below it.
bool holds(std::string_view folder, std::string_view path) {
    if (path == folder) return true;
    if (folder == "/") return path.starts_with('/');
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// The root whose path is the file's path or a folder above it, the deepest first (of equal depth
// the earlier in path order); nullptr when none holds it.
const LibraryRoot* owner(std::string_view normalizedFilePath, const std::vector<LibraryRoot>& roots) {
    const LibraryRoot* best = nullptr;
    for (const auto& root : roots) {
        if (holds(root.path, normalizedFilePath) && (!best || root.path.size() > best->path.size())) best = &root;
    }
    return best;
}

// Whether nothing is at the path: lstat(2) says it does not exist. Any other failure (a folder above
// it that cannot be entered) says nothing about the file.
bool isKnownAbsent(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

void FingerprintStore::setRootEventVolume(const std::string& volumeID, std::uint64_t eventID, const std::string& rootID) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(
        "UPDATE library_roots SET event_volume_id=?,last_event_id=?,initial_reconciliation_pending=1 WHERE id=?;");
    statement.bindText(1, volumeID);
    statement.bindInt64(2, storedEventID(eventID));
    statement.bindText(3, rootID);
    statement.run();
}

std::optional<LibraryRoot> FingerprintStore::libraryRoot(const std::string& id) {
    std::lock_guard lock(databaseLock_);
    for (auto& root : libraryRoots()) {
        if (root.id == id) return std::move(root);
    }
    return std::nullopt;
}

void FingerprintStore::updateLibraryRootEventID(std::uint64_t eventID, const std::string& rootID) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("UPDATE library_roots\n"
                                        "SET last_event_id = CASE\n"
                                        "        WHEN last_event_id IS NULL OR last_event_id < ? THEN ?\n"
                                        "        ELSE last_event_id\n"
                                        "    END,\n"
                                        "    updated_at = ?\n"
                                        "WHERE id = ?;");
    statement.bindInt64(1, storedEventID(eventID));
    statement.bindInt64(2, storedEventID(eventID));
    statement.bindDouble(3, nowSince1970());
    statement.bindText(4, rootID);
    statement.run();
}

void FingerprintStore::replaceLibraryRootEventID(std::uint64_t eventID, const std::string& rootID) {
    auto statement = database().prepare("UPDATE library_roots\nSET last_event_id = ?, updated_at = ?\nWHERE id = ?;");
    statement.bindInt64(1, storedEventID(eventID));
    statement.bindDouble(2, nowSince1970());
    statement.bindText(3, rootID);
    statement.run();
}

bool FingerprintStore::moveLibraryRoot(const LibraryRoot& root, const std::string& path, Date now) {
    auto taken = database().prepare("SELECT COUNT(*) FROM library_roots WHERE path = ? AND id != ?;");
    taken.bindText(1, path);
    taken.bindText(2, root.id);
    if (taken.nextRow() && taken.columnInt64(0) > 0) return false;
    // Fresh data records the folder where it is now; should that fail, the old data still finds it.
    std::vector<std::uint8_t> bookmark = root.bookmarkData;
    try {
        bookmark = makeBookmarkData(path);
    } catch (const std::exception&) {
    }
    auto statement = database().prepare("UPDATE library_roots SET path = ?, bookmark_data = ?, updated_at = ? WHERE id = ?;");
    statement.bindText(1, path);
    statement.bindData(2, bookmark);
    statement.bindDouble(3, now.secondsSince1970());
    statement.bindText(4, root.id);
    statement.run();
    // Queued arrivals follow their root; a path already queued at the new place keeps its own row.
    auto queue = database().prepare("UPDATE OR IGNORE incoming_queue SET path = ? || substr(path, length(?) + 1)\n"
                                    "WHERE root_id = ? AND (path = ? OR (path >= ? AND path < ?));");
    queue.bindText(1, path);
    queue.bindText(2, root.path);
    queue.bindText(3, root.id);
    queue.bindText(4, root.path);
    queue.bindText(5, root.path + "/");
    queue.bindText(6, root.path + "0");
    queue.run();
    return true;
}

std::int64_t FingerprintStore::pruneMissingFingerprints(Date olderThan) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(
        "DELETE FROM fingerprints\nWHERE is_missing = 1 AND COALESCE(missing_since, updated_at) < ?;");
    statement.bindDouble(1, olderThan.secondsSince1970());
    statement.run();
    return database().changes();
}

bool FingerprintStore::relocateFingerprintIfNeeded(const FileURL& url, const PersistentFileIdentity& identity,
                                                   const std::string& rootID, Date now) {
    if (!identity.volumeIdentifier || !identity.resourceIdentifier) return false;
    std::string oldPath;
    std::string assetID;
    std::int64_t storedSize = 0;
    double storedModifiedAt = 0;
    std::vector<std::uint8_t> metadataJSON;
    {
        auto row = database().prepare("SELECT path, id, file_size, modified_at, metadata_json\n"
                                      "FROM fingerprints\n"
                                      "WHERE volume_identifier = ? AND file_resource_identifier = ?\n"
                                      "ORDER BY is_missing, updated_at DESC\n"
                                      "LIMIT 1;");
        row.bindText(1, *identity.volumeIdentifier);
        row.bindText(2, *identity.resourceIdentifier);
        if (!row.nextRow()) return false;
        auto path = row.columnText(0);
        auto id = row.columnText(1);
        auto metadata = row.columnData(4);
        if (!path || !id || !metadata) return false;
        oldPath = std::move(*path);
        assetID = std::move(*id);
        storedSize = row.columnInt64(2);
        storedModifiedAt = row.columnDouble(3);
        metadataJSON = std::move(*metadata);
    }
    const std::string newPath = normalizedPath(url.path());
    if (oldPath == newPath) return false;
    // The old path still names this file: the new path is a second name of it (a hard link), not
    // its new place.
    try {
        const auto atOldPath = PersistentFileIdentity::capture(FileURL(oldPath));
        if (atOldPath.volumeIdentifier == identity.volumeIdentifier &&
            atOldPath.resourceIdentifier == identity.resourceIdentifier) {
            return true;
        }
    } catch (const std::exception&) {
        // Nothing, or something else, is there now: the file moved.
    }

    VideoMetadata metadata = decodeRecord<VideoMetadata>(metadataJSON);
    const bool unchanged =
        identity.fileSize == storedSize && std::fabs(identity.modifiedAt - storedModifiedAt) < 0.001;
    if (unchanged) {
        metadata.fileSize = identity.fileSize;
        metadata.contentModificationDate = identity.modifiedDate;
        assetID = VideoAsset::identifier(url.path(), metadata.fileSize, metadata.contentModificationDate);
    }

    auto clear = database().prepare("DELETE FROM fingerprints WHERE path = ? AND path != ?;");
    clear.bindText(1, newPath);
    clear.bindText(2, oldPath);
    clear.run();

    auto move = database().prepare("UPDATE fingerprints\n"
                                   "SET path = ?, id = ?, root_id = ?,\n"
                                   "    is_missing = ?, missing_since = ?, last_seen_at = ?, updated_at = ?\n"
                                   "WHERE path = ?;");
    move.bindText(1, newPath);
    move.bindText(2, assetID);
    move.bindText(3, rootID);
    move.bindBool(4, !unchanged);
    move.bindOptionalDouble(5, unchanged ? std::nullopt : std::optional(now.secondsSince1970()));
    move.bindDouble(6, now.secondsSince1970());
    move.bindDouble(7, now.secondsSince1970());
    move.bindText(8, oldPath);
    move.run();

    if (unchanged) {
        auto copy = database().prepare("INSERT INTO monitor_enrichments(path,stages)\n"
                                       "SELECT ?,stages FROM monitor_enrichments WHERE path=?\n"
                                       "ON CONFLICT(path) DO UPDATE SET stages=monitor_enrichments.stages | "
                                       "excluded.stages;");
        copy.bindText(1, newPath);
        copy.bindText(2, oldPath);
        copy.run();
    }
    auto drop = database().prepare("DELETE FROM monitor_enrichments WHERE path=?;");
    drop.bindText(1, oldPath);
    drop.run();
    return false;
}

void FingerprintStore::markPathReplacedIfNeeded(const std::string& path, const PersistentFileIdentity& identity,
                                                Date now) {
    auto statement = database().prepare("UPDATE fingerprints\n"
                                        "SET is_missing = 1,\n"
                                        "    missing_since = COALESCE(missing_since, ?),\n"
                                        "    updated_at = ?\n"
                                        "WHERE path = ?\n"
                                        "  AND is_missing = 0\n"
                                        "  AND (volume_identifier IS NULL OR file_resource_identifier IS NULL\n"
                                        "       OR volume_identifier != ? OR file_resource_identifier != ?);");
    statement.bindDouble(1, now.secondsSince1970());
    statement.bindDouble(2, now.secondsSince1970());
    statement.bindText(3, path);
    statement.bindOptionalText(4, identity.volumeIdentifier);
    statement.bindOptionalText(5, identity.resourceIdentifier);
    statement.run();
}

void FingerprintStore::reconcileVideoRows(const std::vector<FileURL>& videoURLs, const std::string& rootID, Date now,
                                          std::unordered_set<std::string>& seenPaths,
                                          std::unordered_set<std::string>& secondNames) {
    for (const auto& url : videoURLs) {
        const std::string path = normalizedPath(url.path());
        const auto identity = PersistentFileIdentity::capture(url);
        seenPaths.insert(path);
        const std::string owningRoot = this->rootID(path).value_or(rootID);
        if (relocateFingerprintIfNeeded(url, identity, owningRoot, now)) secondNames.insert(path);
        markPathReplacedIfNeeded(path, identity, now);
    }
}

void FingerprintStore::markVanishedRowsMissing(const std::vector<std::string>& coveredPaths,
                                               const EventReconciliation& change,
                                               const std::unordered_set<std::string>& seenPaths) {
    std::vector<std::string> unread;
    for (const auto& path : change.unreadPaths) unread.push_back(normalizedPath(path));
    const auto unseen = [&](std::string_view path) {
        return std::any_of(unread.begin(), unread.end(), [&](const std::string& folder) { return holds(folder, path); });
    };
    std::unordered_set<std::string> missing;
    for (const auto& covered : coveredPaths) {
        const std::string path = normalizedPath(covered);
        // "0" follows "/": the range holds every path that begins with the folder and "/".
        auto rows = database().prepare("SELECT path FROM fingerprints WHERE root_id = ? AND is_missing = 0\n"
                                       "  AND (path = ? OR (path >= ? AND path < ?));");
        rows.bindText(1, change.rootID);
        rows.bindText(2, path);
        rows.bindText(3, path + "/");
        rows.bindText(4, path + "0");
        while (rows.nextRow()) {
            auto found = rows.columnText(0);
            if (!found || seenPaths.contains(*found)) continue;
            // The walk did not see below an unread path: only a file known to be gone is missing.
            if (unseen(*found) && !isKnownAbsent(*found)) continue;
            missing.insert(std::move(*found));
        }
    }
    std::vector<std::string> ordered(missing.begin(), missing.end());
    std::sort(ordered.begin(), ordered.end());
    for (const auto& path : ordered) {
        auto mark = database().prepare("UPDATE fingerprints\n"
                                       "SET is_missing = 1, missing_since = COALESCE(missing_since, ?), updated_at = ?\n"
                                       "WHERE path = ?;");
        mark.bindDouble(1, change.detectedAt.secondsSince1970());
        mark.bindDouble(2, change.detectedAt.secondsSince1970());
        mark.bindText(3, path);
        mark.run();
    }
}

void FingerprintStore::recordBaselineFile(const FileURL& url, const std::string& rootID) {
    const FileStatus status = FileStatus::read(url.fsPath());
    auto statement = database().prepare(
        "INSERT OR REPLACE INTO monitor_baseline (path, root_id, file_size, modified_at) VALUES (?, ?, ?, ?);");
    statement.bindText(1, normalizedPath(url.path()));
    statement.bindText(2, rootID);
    statement.bindInt64(3, status.size);
    statement.bindDouble(4, status.modifiedAt);
    statement.run();
}

bool FingerprintStore::isBaselineFile(const FileURL& url) {
    auto statement = database().prepare("SELECT file_size, modified_at FROM monitor_baseline WHERE path = ?;");
    statement.bindText(1, normalizedPath(url.path()));
    if (!statement.nextRow()) return false;
    const FileStatus status = FileStatus::read(url.fsPath());
    return statement.columnInt64(0) == status.size && statement.columnDouble(1) == status.modifiedAt;
}

std::int32_t FingerprintStore::commitIncomingEventReconciliation(const EventReconciliation& change) {
    return commitIncomingEventReconciliation(change, ReconciliationBatching{});
}

std::int32_t FingerprintStore::commitIncomingEventReconciliation(const EventReconciliation& change,
                                                                 const ReconciliationBatching& batching) {
    std::unique_lock lock(databaseLock_);
    const std::size_t batchSize = std::max<std::size_t>(batching.maximumFiles, 1);
    auto transaction = std::make_unique<SQLiteDatabase::Transaction>(database());

    const auto root = libraryRoot(change.rootID);
    if (!root) throw FileError::fromErrno(ENOENT, "");
    if (change.completingInitialReconciliationForVolumeID &&
        root->eventVolumeID != change.completingInitialReconciliationForVolumeID) {
        throw FileError::readUnknown();
    }
    // A root found at another path (renamed beside its old name) moves there. Its library rows follow
    // file by file through their identity below; those left at the old path are covered as well.
    std::vector<std::string> coveredPaths = change.coveredPaths;
    if (change.resolvedRootPath) {
        const std::string resolved = normalizedPath(*change.resolvedRootPath);
        if (resolved != root->path && moveLibraryRoot(*root, resolved, change.detectedAt)) {
            coveredPaths.push_back(root->path);
        }
    }

    // The videos whose owning root is not excluded, sorted by path, each path once.
    const auto roots = libraryRoots();
    struct Video {
        FileURL url;
        std::string ownerID;
    };
    std::vector<Video> videos;
    for (const auto& url : change.videoURLs) {
        const LibraryRoot* owningRoot = owner(normalizedPath(url.path()), roots);
        if (owningRoot && owningRoot->monitoringChoice == LibraryMonitoringChoice::excluded) continue;
        videos.push_back(Video{url, owningRoot ? owningRoot->id : change.rootID});
    }
    std::stable_sort(videos.begin(), videos.end(),
                     [](const Video& a, const Video& b) { return a.url.path() < b.url.path(); });
    videos.erase(std::unique(videos.begin(), videos.end(),
                             [](const Video& a, const Video& b) { return a.url.path() == b.url.path(); }),
                 videos.end());

    // After the cache was emptied the root's files have no rows: those its initial whole-root
    // reconciliation finds were there before, not arrivals, and stay so while unchanged.
    bool baseline = false;
    if (change.completingInitialReconciliationForVolumeID) {
        auto pending = database().prepare("SELECT baseline_pending FROM library_roots WHERE id = ?;");
        pending.bindText(1, change.rootID);
        baseline = pending.nextRow() && pending.columnBool(0);
    }

    std::unordered_set<std::string> seenPaths;
    // Another name of a file the library knows under a name it still has frees nothing when removed:
    // it is not an arrival.
    std::unordered_set<std::string> secondNames;
    std::int32_t enqueued = 0;
    std::size_t next = 0;
    // Videos go in slices of `kSlice`, the unit in which a transaction's running time is checked.
    constexpr std::size_t kSlice = 50;
    auto batchStart = std::chrono::steady_clock::now();
    std::size_t inBatch = 0;
    while (next < videos.size()) {
        const std::size_t end = std::min({videos.size(), next + kSlice, next + (batchSize - inBatch)});
        std::vector<FileURL> slice;
        for (std::size_t i = next; i < end; ++i) slice.push_back(videos[i].url);
        // Rows follow moved files first, so that a moved, unchanged file is found at its new path
        // below and not queued as an arrival.
        reconcileVideoRows(slice, change.rootID, change.detectedAt, seenPaths, secondNames);
        for (std::size_t i = next; i < end; ++i) {
            if (secondNames.contains(normalizedPath(videos[i].url.path())) || cachedState(videos[i].url)) continue;
            if (baseline) {
                recordBaselineFile(videos[i].url, videos[i].ownerID);
                continue;
            }
            if (isBaselineFile(videos[i].url)) continue;
            enqueueIncomingFile(videos[i].url, videos[i].ownerID, change.detectedAt, std::nullopt);
            ++enqueued;
        }
        inBatch += end - next;
        next = end;
        const bool batchFull = inBatch >= batchSize ||
                               std::chrono::steady_clock::now() - batchStart >= batching.maximumDuration;
        if (next < videos.size() && batchFull) {
            transaction->commit();
            lock.unlock();
            std::this_thread::sleep_for(batching.pause);
            lock.lock();
            transaction = std::make_unique<SQLiteDatabase::Transaction>(database());
            batchStart = std::chrono::steady_clock::now();
            inBatch = 0;
        }
    }

    markVanishedRowsMissing(coveredPaths, change, seenPaths);
    if (change.eventID != 0) {
        if (change.resetEventCursor) replaceLibraryRootEventID(change.eventID, change.rootID);
        else updateLibraryRootEventID(change.eventID, change.rootID);
    }
    pruneMissingFingerprints(change.detectedAt.addingSeconds(-kMissingRetentionSeconds));
    if (change.completingInitialReconciliationForVolumeID) {
        auto clear = database().prepare(
            "UPDATE library_roots SET initial_reconciliation_pending=0, baseline_pending=0 WHERE id=?;");
        clear.bindText(1, change.rootID);
        clear.run();
    }
    transaction->commit();
    return enqueued;
}

} // namespace veradon
