#include "app/session/archive/ImportedScanResult.hpp"

#include <filesystem>
#include <unordered_set>

#include "app/cleanup/ProtectedFolderSet.hpp"
#include "app/session/archive/ScanArchiveEntryIndex.hpp"
#include "core/archive/ScanArchive.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/FileStatus.hpp"

namespace veradon {

namespace {

constexpr std::int64_t kProgressInterval = 128;

// Where the file of a result asset lies now, when it is there and the store's row for it is current.
std::optional<FileURL> currentLocation(const ScanArchiveEntry& entry, const std::map<std::string, FileURL>& rootMappings,
                                       FingerprintStore& store) {
    const auto url = ScanArchive::mappedURL(entry, rootMappings);
    if (!url) return std::nullopt;
    std::error_code error;
    if (!std::filesystem::exists(url->fsPath(), error)) return std::nullopt;
    try {
        if (!store.cachedState(*url)) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt; // a file that cannot be examined, or a failing read: not restored
    }
    return url;
}

// A result file found at a relinked place keeps its scan-time identity only where it is the very
// file that was scanned. A copy made with its times kept (the size-and-time rule the import takes
// it by) is another file to the Trash's check: it takes that file's volume and file identifiers.
void adoptIdentityAt(VideoAsset& asset, const ScanArchiveEntry& entry, const FileURL& url) {
    if (!asset.fileIdentitySnapshot) return;
    try {
        const FileStatus status = FileStatus::read(url.fsPath());
        if (!status.isRegularFile || !entry.describesFile(status.size, status.modifiedAt)) return;
        asset.fileIdentitySnapshot = asset.fileIdentitySnapshot->relocated(url, status);
    } catch (const std::exception&) {
        // Unreadable now: the archived identity stays, and the Trash refuses the file.
    }
}

ScanProgress describe(const std::vector<VideoAsset>& assets, std::size_t decisionCount, std::size_t groupCount) {
    const auto count = [&](auto predicate) {
        std::int64_t n = 0;
        for (const auto& asset : assets) n += predicate(asset) ? 1 : 0;
        return n;
    };
    const auto all = static_cast<std::int64_t>(assets.size());
    const std::int64_t sized = count([](const VideoAsset& a) { return a.metadata.fileSize > 0; });
    const std::int64_t hashed = count([](const VideoAsset& a) { return !a.exactHash.empty(); });
    const std::int64_t fingerprinted = count([](const VideoAsset& a) { return a.hasFastFingerprint(); });
    ScanProgress progress;
    progress.discoveredVideos = progress.analyzedVideos = all;
    progress.exactPrefilterVideos = progress.exactPrefilteredVideos = sized;
    progress.exactHashVideos = progress.exactHashedVideos = hashed;
    progress.visualProbeVideos = progress.visualProbedVideos = progress.visualCandidateVideos = all;
    progress.visualFingerprintedVideos = fingerprinted;
    progress.screeningVideos = progress.screenedVideos = progress.candidateVideos = all;
    progress.fingerprintedVideos = fingerprinted;
    progress.candidatePairs = progress.verifiedPairs = static_cast<std::int64_t>(decisionCount);
    progress.probableGroups = static_cast<std::int64_t>(groupCount);
    return progress;
}

} // namespace

std::optional<ImportedScanResult> ImportedScanResult::prepare(const std::optional<ScanArchiveResult>& archived,
                                                              const ScanArchiveEntryIndex& entries,
                                                              const std::map<std::string, FileURL>& rootMappings,
                                                              FingerprintStore& store,
                                                              const std::set<std::string>& protectedFolderPaths,
                                                              ResultPrecision precision, const KeeperPolicy& keeperPolicy,
                                                              const Progress& progress) {
    if (!archived) return std::nullopt;
    const auto total = static_cast<std::int64_t>(archived->assets.size());
    if (progress) progress(0, total);

    ImportedScanResult result;
    ProtectedFolderSet protectedFolders(protectedFolderPaths);
    std::unordered_set<std::string> keptIDs;
    std::int64_t processed = 0;
    for (const auto& archivedAsset : archived->assets) {
        cancellation::checkCancellation();
        ++processed;
        if (const ScanArchiveEntry* entry = entries.find(archivedAsset.id)) {
            if (auto url = currentLocation(*entry, rootMappings, store)) {
                VideoAsset asset = archivedAsset;
                adoptIdentityAt(asset, *entry, *url);
                asset.url = std::move(*url);
                asset.isProtected = protectedFolders.holds(asset.url);
                keptIDs.insert(asset.id);
                result.assets.push_back(std::move(asset));
            }
        }
        if (progress && (processed % kProgressInterval == 0 || processed == total)) progress(processed, total);
    }

    std::vector<MatchDecision> shown;
    for (const auto& decision : archived->decisions) {
        if (!keptIDs.contains(decision.leftAssetID) || !keptIDs.contains(decision.rightAssetID)) continue;
        result.decisions.push_back(decision);
        if (allows(precision, decision.kind)) shown.push_back(decision);
    }
    result.groups = GroupAssembler(keeperPolicy).groups(result.assets, shown);
    result.progress = describe(result.assets, result.decisions.size(), result.groups.size());
    return result;
}

} // namespace veradon
