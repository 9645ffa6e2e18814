#include "core/store/FingerprintStore.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/model/VideoMetadata.hpp"
#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

namespace {
constexpr std::int64_t kArchiveProgressInterval = 128;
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

bool FingerprintStore::fileIdentityMatches(const ScanArchiveEntry& entry, const FileURL& url) {
    const auto attributes = fileIdentity(url);
    return attributes.fileSize == entry.fileSize && std::fabs(attributes.modifiedAt - entry.modifiedAt) < 0.001;
}

ScanArchive FingerprintStore::exportScanArchive(const std::vector<VideoAsset>& currentAssets,
                                                const std::vector<MatchDecision>& decisions,
                                                const std::vector<std::string>& rootPaths, const std::string& appVersion,
                                                const ArchiveProgress& progress) {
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

    auto rows = database().prepare(
        "SELECT path, id, root_id, file_size, modified_at, metadata_json, exact_hash, fast_fingerprint_json, "
        "verification_fingerprint_json, status, fingerprint_version, ignored, protected, error_message\n"
        "FROM fingerprints\nORDER BY path;");
    std::int64_t processed = 0;
    while (rows.nextRow()) {
        ++processed;
        const auto path = rows.columnText(0);
        const auto id = rows.columnText(1);
        const auto metadata = rows.columnData(5);
        const auto fast = rows.columnData(7);
        if (path && id && metadata && fast) {
            const ScanArchiveRoot* root = archiveRoot(*path, rows.columnText(2), archive.roots);

            VideoAsset asset;
            asset.id = *id;
            asset.url = FileURL(*path);
            asset.metadata = decodeRecord<VideoMetadata>(*metadata);
            asset.fastFingerprint = decodeRecord<VisualFingerprint>(*fast);
            if (const auto verification = rows.columnData(8)) {
                asset.verificationFingerprint = decodeRecord<VisualFingerprint>(*verification);
            }
            asset.exactHash = rows.columnText(6).value_or("");
            const auto statusText = rows.columnText(9);
            asset.libraryStatus = (statusText ? parse<LibraryFileStatus>(*statusText) : std::nullopt)
                                      .value_or(LibraryFileStatus::metadataOK);
            asset.fingerprintVersion = rows.columnInt64(10);
            asset.isIgnored = rows.columnBool(11);
            asset.isProtected = rows.columnBool(12);

            ScanArchiveEntry entry;
            entry.originalPath = *path;
            if (root) {
                entry.rootID = root->id;
                entry.relativePath = relativePath(*path, root->originalPath);
            }
            entry.status = asset.libraryStatus;
            entry.fingerprintVersion = asset.fingerprintVersion;
            entry.isIgnored = asset.isIgnored;
            entry.isProtected = asset.isProtected;
            entry.errorMessage = rows.columnText(13);
            entry.fileSize = rows.columnInt64(3);
            entry.modifiedAt = rows.columnDouble(4);
            entry.asset = std::move(asset);
            archive.entries.push_back(std::move(entry));
        }
        reportArchiveProgressIfNeeded(processed, total, progress);
    }
    if (archive.entries.empty()) throw ScanArchiveError(ScanArchiveError::Kind::noCachedScanData);

    std::map<std::string, std::int64_t> counts;
    for (const auto& entry : archive.entries) {
        if (entry.rootID) ++counts[*entry.rootID];
    }
    for (auto& root : archive.roots) {
        const auto found = counts.find(root.id);
        root.fileCount = found == counts.end() ? 0 : found->second;
    }

    const Date now = Date::now();
    if (!currentAssets.empty()) archive.currentResult = ScanArchiveResult{currentAssets, decisions, now};
    archive.exportedAt = now;
    archive.appVersion = appVersion;
    archive.fingerprintAlgorithmVersion = VisualFingerprint::kCurrentAlgorithmVersion;
    return archive;
}

ScanArchiveImportSummary FingerprintStore::importScanArchive(const ScanArchive& archive,
                                                             const std::map<std::string, FileURL>& rootMappings,
                                                             const ArchiveProgress& progress) {
    if (!archive.isCompatible()) throw ScanArchiveError(ScanArchiveError::Kind::incompatibleArchive);

    std::lock_guard lock(databaseLock_);
    const auto total = static_cast<std::int64_t>(archive.entries.size());
    if (progress) progress(0, total);

    ScanArchiveImportSummary summary;
    std::int64_t processed = 0;
    for (const auto& entry : archive.entries) {
        ++processed;
        cancellation::checkCancellation();
        try {
            const auto url = ScanArchive::mappedURL(entry, rootMappings);
            std::error_code error;
            if (!url) {
                ++summary.skippedUnmappedEntries;
            } else if (!std::filesystem::exists(url->fsPath(), error)) {
                ++summary.skippedMissingFiles;
            } else if (!fileIdentityMatches(entry, *url)) {
                ++summary.skippedChangedFiles;
            } else {
                save(entry.mappedAsset(*url), entry.errorMessage);
                ++summary.importedEntries;
            }
        } catch (...) {
            reportArchiveProgressIfNeeded(processed, total, progress);
            throw;
        }
        reportArchiveProgressIfNeeded(processed, total, progress);
    }
    return summary;
}

} // namespace veradon
