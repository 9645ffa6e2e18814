#include "core/store/FingerprintBlob.hpp"
#include "core/store/FingerprintStore.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/model/video/VideoMetadata.hpp"
#include "platform/base/Elapsed.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/io/FileContentHash.hpp"
#include "platform/files/handles/FileError.hpp"

namespace veradon {

namespace {
constexpr std::int64_t kArchiveProgressInterval = 128;
// Accepted entries stored per transaction on import: few enough that a batch (frames included)
// stays a few megabytes, many enough that the writes are not one transaction each.
constexpr std::size_t kArchiveImportBatchSize = 64;

// The cache row of a file whose entry was confirmed: only what this machine found in the file
// itself, its size and time as read here and the SHA-256 computed here. Everything else an entry
// says is another machine's word: its metadata (a duration decides where frames are sampled, a
// resolution which copy is kept), its fingerprints, and its status, flags and message (a status
// decides whether a file is read at all). So the row's metadata is left unread (no duration) and
// its fingerprints empty: the next scan reads and fingerprints the file here, keeping the hash.
// The protection flag is the caller's (the application sets it from its protected folders).
VideoAsset confirmedAsset(const FileURL& url, std::int64_t fileSize, std::optional<Date> modifiedDate,
                          std::string contentHash, bool isProtected) {
    VideoAsset asset;
    // The id a scan of the file makes: the archived one names the file the entry was exported
    // from, which may well be in the library too.
    asset.id = VideoAsset::identifier(url.path(), fileSize, modifiedDate);
    asset.url = url;
    asset.metadata.fileSize = fileSize;
    asset.metadata.contentModificationDate = modifiedDate;
    asset.exactHash = std::move(contentHash);
    asset.fastFingerprint = VisualFingerprint::empty(0);
    asset.libraryStatus = LibraryFileStatus::metadataOK;
    asset.fingerprintVersion = VisualFingerprint::kCurrentAlgorithmVersion;
    asset.isProtected = isProtected;
    return asset;
}

// Whether the cache holds a row for the file as it is now (one this machine wrote).
bool holdsCurrentRow(FingerprintStore& store, const FileURL& url) {
    try {
        return store.cachedState(url).has_value();
    } catch (const std::exception&) {
        return false; // a failed look-up stores the confirmed row
    }
}

} // namespace

void FingerprintStore::reportArchiveProgressIfNeeded(std::int64_t processed, std::int64_t total,
                                                     const ArchiveProgress& progress) {
    if (!progress) return;
    if (processed == total || processed % kArchiveProgressInterval == 0) progress(processed, total);
}

std::optional<std::string> FingerprintStore::relativePath(std::string_view path, std::string_view rootPath) {
    const std::string file = normalizedPath(path);
    const std::string prefix = normalizedPath(rootPath) + "/";
    if (!file.starts_with(prefix)) return std::nullopt;
    return file.substr(prefix.size());
}

const ScanArchiveRoot* FingerprintStore::archiveRoot(std::string_view path, const std::optional<std::string>& rootID,
                                                     const std::vector<ScanArchiveRoot>& roots) {
    if (rootID) {
        for (const auto& root : roots) {
            if (root.id == *rootID) return &root;
        }
    }
    // The deepest root holding the path; the first in list order among equally long ones. Every
    // candidate is a prefix of the same path, so byte length orders them as character length does.
    const std::string normalized = normalizedPath(path);
    const ScanArchiveRoot* best = nullptr;
    for (const auto& root : roots) {
        const bool holds = normalized == root.originalPath ||
                           (normalized.starts_with(root.originalPath) && normalized.size() > root.originalPath.size() &&
                            normalized[root.originalPath.size()] == '/');
        if (holds && (!best || root.originalPath.size() > best->originalPath.size())) best = &root;
    }
    return best;
}

std::vector<ScanArchiveRoot> FingerprintStore::scanArchiveRoots(const std::vector<std::string>& including) {
    std::set<std::string> seen;
    std::vector<ScanArchiveRoot> roots;
    for (const auto& libraryRoot : libraryRoots()) {
        std::string path = normalizedPath(libraryRoot.path);
        if (!seen.insert(path).second) continue;
        roots.push_back(ScanArchiveRoot{libraryRoot.id, std::move(path), libraryRoot.displayName, 0});
    }
    for (const auto& text : including) {
        std::string path = normalizedPath(text);
        if (path.empty() || !seen.insert(path).second) continue;
        std::string name = FileURL(path, true).lastPathComponent();
        if (name.empty()) name = path;
        roots.push_back(ScanArchiveRoot{"root-" + std::to_string(roots.size() + 1), std::move(path), std::move(name), 0});
    }
    return roots;
}

std::optional<FingerprintStore::FileAttributes> FingerprintStore::fileIdentityMatches(const ScanArchiveEntry& entry,
                                                                                      const FileURL& url) {
    auto attributes = fileIdentity(url);
    if (!entry.describesFile(attributes.fileSize, attributes.modifiedAt)) return std::nullopt;
    return attributes;
}

std::optional<ScanArchiveEntry> FingerprintStore::archiveEntry(const SQLiteStatement& row,
                                                              const std::vector<ScanArchiveRoot>& roots) {
    const auto path = row.columnText(0);
    const auto id = row.columnText(1);
    const auto metadata = row.columnData(5);
    const auto fast = row.columnData(7);
    if (!path || !id || !metadata || !fast) return std::nullopt;

    VideoAsset asset;
    asset.id = *id;
    asset.url = FileURL(*path);
    asset.metadata = decodeRecord<VideoMetadata>(*metadata);
    asset.fastFingerprint = FingerprintBlob::decode(*fast);
    if (const auto verification = row.columnData(8)) {
        asset.verificationFingerprint = FingerprintBlob::decode(*verification, &asset.fastFingerprint);
    }
    asset.exactHash = row.columnText(6).value_or("");
    const auto statusText = row.columnText(9);
    asset.libraryStatus =
        (statusText ? parse<LibraryFileStatus>(*statusText) : std::nullopt).value_or(LibraryFileStatus::metadataOK);
    asset.fingerprintVersion = row.columnInt64(10);
    asset.isIgnored = row.columnBool(11);
    asset.isProtected = row.columnBool(12);

    ScanArchiveEntry entry;
    entry.originalPath = *path;
    if (const ScanArchiveRoot* root = archiveRoot(*path, row.columnText(2), roots)) {
        entry.rootID = root->id;
        entry.relativePath = relativePath(*path, root->originalPath);
    }
    entry.status = asset.libraryStatus;
    entry.fingerprintVersion = asset.fingerprintVersion;
    entry.isIgnored = asset.isIgnored;
    entry.isProtected = asset.isProtected;
    entry.errorMessage = row.columnText(13);
    entry.fileSize = row.columnInt64(3);
    entry.modifiedAt = row.columnDouble(4);
    entry.asset = std::move(asset);
    return entry;
}

void FingerprintStore::exportScanArchive(const std::vector<VideoAsset>& currentAssets,
                                         const std::vector<MatchDecision>& decisions,
                                         const std::vector<std::string>& rootPaths, const std::string& appVersion,
                                         const ArchiveWriter& write, const ArchiveProgress& progress) {
    std::lock_guard lock(databaseLock_);
    ScanArchive archive;
    archive.roots = scanArchiveRoots(rootPaths);

    std::int64_t total = 0;
    {
        auto count = database().prepare("SELECT COUNT(*) FROM fingerprints;");
        if (!count.nextRow()) throw SQLiteError::step(database().message(), sqlite_result::done);
        total = count.columnInt64(0);
    }
    if (progress) progress(0, total);

    const Date now = Date::now();
    if (!currentAssets.empty()) archive.currentResult = ScanArchiveResult{currentAssets, decisions, now};
    archive.exportedAt = now;
    archive.appVersion = appVersion;
    archive.fingerprintAlgorithmVersion = VisualFingerprint::kCurrentAlgorithmVersion;

    const ScanArchiveEntrySource rowsAsEntries = [&](const ScanArchiveEntrySink& sink) {
        auto rows = database().prepare(
            "SELECT path, id, root_id, file_size, modified_at, metadata_json, exact_hash, fast_fingerprint_json, "
            "verification_fingerprint_json, status, fingerprint_version, ignored, protected, error_message\n"
            "FROM fingerprints\nORDER BY path;");
        std::map<std::string, std::int64_t> counts;
        std::int64_t entries = 0;
        std::int64_t processed = 0;
        while (rows.nextRow()) {
            ++processed;
            if (auto entry = archiveEntry(rows, archive.roots)) {
                if (entry->rootID) ++counts[*entry->rootID];
                ++entries;
                sink.entry(std::move(*entry));
            }
            reportArchiveProgressIfNeeded(processed, total, progress);
        }
        if (entries == 0) throw ScanArchiveError(ScanArchiveError::Kind::noCachedScanData);
        for (auto& root : archive.roots) {
            const auto found = counts.find(root.id);
            root.fileCount = found == counts.end() ? 0 : found->second;
        }
    };
    write(archive, rowsAsEntries);
}

ScanArchive FingerprintStore::exportScanArchive(const std::vector<VideoAsset>& currentAssets,
                                                const std::vector<MatchDecision>& decisions,
                                                const std::vector<std::string>& rootPaths, const std::string& appVersion,
                                                const ArchiveProgress& progress) {
    ScanArchive exported;
    const ArchiveWriter collect = [&](const ScanArchive& archive, const ScanArchiveEntrySource& entries) {
        std::vector<ScanArchiveEntry> collected;
        entries({[&](ScanArchiveEntry&& entry) { collected.push_back(std::move(entry)); }, {}});
        exported = archive; // with the roots' counts, now that the entries are read
        exported.entries = std::move(collected);
    };
    exportScanArchive(currentAssets, decisions, rootPaths, appVersion, collect, progress);
    return exported;
}

// ---- import -------------------------------------------------------------------------------------

struct FingerprintStore::ArchiveImportBatch {
    struct Accepted {
        std::int64_t position;
        VideoAsset asset;
        std::optional<std::string> errorMessage;
    };
    std::int64_t position = 0; // of the entry at hand, counting from 1
    std::vector<Accepted> accepted;
    // The files stood for so far, by a 64-bit hash of the path: 8 bytes per imported entry. A hash
    // collision would only skip an entry (a cache miss), never store a wrong one.
    std::unordered_set<std::size_t> storedPaths;
    ScanArchiveImportSummary summary;
    // How far the hashing of the entry at hand is.
    FileContentHash::ReadProgress hashed;
};

void FingerprintStore::importArchiveEntry(const ScanArchiveEntry& entry,
                                          const std::map<std::string, FileURL>& rootMappings,
                                          const std::vector<FileURL>& folders, ArchiveImportBatch& batch) {
    const auto url = ScanArchive::mappedURL(entry, rootMappings);
    std::error_code error;
    if (!url) {
        ++batch.summary.skippedUnmappedEntries;
        return;
    }
    if (!ScanArchive::liesWithin(*url, folders, rootMappings)) {
        ++batch.summary.skippedOutsideFolders;
        return;
    }
    if (!std::filesystem::exists(url->fsPath(), error)) {
        ++batch.summary.skippedMissingFiles;
        return;
    }
    const auto attributes = fileIdentityMatches(entry, *url);
    if (!attributes) {
        ++batch.summary.skippedChangedFiles;
        return;
    }
    if (!batch.storedPaths.insert(std::hash<std::string>{}(url->path())).second) {
        ++batch.summary.skippedDuplicateEntries;
        return;
    }
    if (entry.asset.exactHash.empty()) {
        ++batch.summary.skippedUnconfirmedEntries;
        return;
    }
    // The file's identity with its sampled signature, taken before the hash: stored with the row, it
    // is what a scan compares the file with before it trusts the hash.
    std::optional<VideoAsset::FileIdentitySnapshot> snapshot;
    std::string contentHash;
    try {
        snapshot = VideoAsset::FileIdentitySnapshot::capture(*url);
        contentHash = FileContentHash::sha256(url->fsPath(), batch.hashed);
    } catch (const FileError&) {
        ++batch.summary.skippedChangedFiles; // unreadable, or changed while it was read
        return;
    }
    if (contentHash != entry.asset.exactHash) {
        ++batch.summary.skippedMismatchedContent;
        return;
    }
    if (holdsCurrentRow(*this, *url)) {
        // What this machine found in the file itself is worth more than a row with the hash alone.
        ++batch.summary.importedEntries;
        return;
    }
    VideoAsset confirmed =
        confirmedAsset(*url, attributes->fileSize, attributes->modifiedDate, std::move(contentHash), entry.isProtected);
    confirmed.fileIdentitySnapshot = std::move(snapshot);
    batch.accepted.push_back({batch.position, std::move(confirmed), std::nullopt});
    if (batch.accepted.size() >= kArchiveImportBatchSize) storeArchiveImportBatch(batch);
}

void FingerprintStore::storeArchiveImportBatch(ArchiveImportBatch& batch) {
    if (batch.accepted.empty()) return;
    const auto start = std::chrono::steady_clock::now();
    std::int64_t stored = 0;
    {
        SQLiteDatabase::Transaction transaction(database());
        for (const auto& accepted : batch.accepted) {
            try {
                saveUntracked(accepted.asset, accepted.errorMessage);
                ++stored;
            } catch (const json::JsonError& error) {
                // Encoding comes before any statement: nothing of this entry was written.
                batch.summary.recordInvalidEntry(accepted.position, error.what());
            }
        }
        transaction.commit();
    }
    batch.summary.importedEntries += stored;
    batch.accepted.clear();
    ScanPerformanceMonitor::shared().recordDatabaseWrite(stored, 1, secondsSince(start));
}

ScanArchiveImportSummary FingerprintStore::importScanArchive(const ScanArchive& archive, std::int64_t entryCount,
                                                             const ScanArchiveEntrySource& entries,
                                                             const std::map<std::string, FileURL>& rootMappings,
                                                             const ArchiveProgress& progress,
                                                             const std::vector<FileURL>& folders) {
    if (!archive.isCompatible()) throw ScanArchiveError(ScanArchiveError::Kind::incompatibleArchive);

    std::lock_guard lock(databaseLock_);
    constexpr std::int64_t parts = kArchiveEntryProgressParts;
    const std::int64_t total = entryCount * parts;
    if (progress) progress(0, total);

    ArchiveImportBatch batch;
    const auto report = [&] {
        if (progress) progress(std::min(batch.position * parts, total), total);
    };
    if (progress) {
        batch.hashed = [&](std::uint64_t read, std::uint64_t size) {
            if (size == 0) return;
            const auto part = static_cast<std::int64_t>(std::min(read, size) * (parts - 1) / size);
            progress(std::min((batch.position - 1) * parts + part, total), total);
        };
    }
    const auto checkCancellation = [&] {
        if (!cancellation::isCancelled()) return;
        storeArchiveImportBatch(batch); // what was accepted before stays, as if stored one by one
        cancellation::checkCancellation();
    };
    ScanArchiveEntrySink sink;
    sink.entry = [&](ScanArchiveEntry&& entry) {
        checkCancellation();
        ++batch.position;
        try {
            importArchiveEntry(entry, rootMappings, folders, batch);
        } catch (const CancellationError&) {
            storeArchiveImportBatch(batch); // stopped while it hashed: the entries before stay whole
            throw;
        } catch (...) {
            report();
            throw;
        }
        report();
    };
    sink.invalidEntry = [&](std::int64_t, const std::string& reason) {
        checkCancellation();
        ++batch.position;
        batch.summary.recordInvalidEntry(batch.position, reason);
        report();
    };
    entries(sink);
    storeArchiveImportBatch(batch);
    return std::move(batch.summary);
}

ScanArchiveImportSummary FingerprintStore::importScanArchive(const ScanArchive& archive,
                                                             const std::map<std::string, FileURL>& rootMappings,
                                                             const ArchiveProgress& progress,
                                                             const std::vector<FileURL>& folders) {
    return importScanArchive(archive, static_cast<std::int64_t>(archive.entries.size()), entriesOf(archive.entries),
                             rootMappings, progress, folders);
}

} // namespace veradon
