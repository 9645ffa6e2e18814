#include "app/session/archive/ImportedScanResult.hpp"

#include <unordered_map>
#include <unordered_set>

#include "app/cleanup/ProtectedFolderSet.hpp"
#include "app/session/archive/ScanArchiveEntryIndex.hpp"
#include "core/archive/ScanArchive.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileStatus.hpp"

namespace veradon {

namespace {

constexpr std::int64_t kProgressInterval = 128;

// The status of the file at a result asset's new place, when a regular file with the entry's size
// and modification time is there (the size-and-time rule the import takes files by).
std::optional<FileStatus> unchangedFile(const ScanArchiveEntry& entry, const FileURL& url) {
    try {
        FileStatus status = FileStatus::read(url.fsPath());
        if (status.isRegularFile && entry.describesFile(status.size, status.modifiedAt)) return status;
    } catch (const std::exception&) {
        // missing or unreadable: not restored
    }
    return std::nullopt;
}

// The exact hash the store holds for the file as it is now; empty when it holds none (a failing
// read counts as none). The archive's own hash for a file is in the store only when the import
// found it to be the file's.
std::string confirmedHash(FingerprintStore& store, const FileURL& url) {
    try {
        if (auto cached = store.cachedAsset(url)) return cached->exactHash;
    } catch (const std::exception&) {
    }
    return {};
}

// Whether an exact claim between two kept files holds here: the same size and the same hash.
bool sameContent(const VideoAsset& left, const VideoAsset& right) {
    return !left.exactHash.empty() && left.exactHash == right.exactHash &&
           left.metadata.fileSize == right.metadata.fileSize;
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
                                                              const std::vector<FileURL>& folders,
                                                              FingerprintStore& store,
                                                              const std::set<std::string>& protectedFolderPaths,
                                                              ResultPrecision precision, const KeeperPolicy& keeperPolicy,
                                                              const Progress& progress) {
    if (!archived) return std::nullopt;
    const auto total = static_cast<std::int64_t>(archived->assets.size());
    if (progress) progress(0, total);

    ImportedScanResult result;
    ProtectedFolderSet protectedFolders(protectedFolderPaths);
    std::unordered_map<std::string, std::size_t> kept; // asset id -> index in result.assets
    std::unordered_set<std::string> keptPaths;        // one asset per file: never a file paired with itself
    // Asset id -> the path its file takes here, for the assets below the chosen or relinked folders;
    // an asset missing from it is not here at all (no entry, root not relinked, or outside).
    std::unordered_map<std::string, std::string> pathHere;
    std::int64_t processed = 0;
    for (const auto& archivedAsset : archived->assets) {
        cancellation::checkCancellation();
        ++processed;
        const ScanArchiveEntry* entry = entries.find(archivedAsset.id);
        const auto url = entry ? ScanArchive::mappedURL(*entry, rootMappings) : std::nullopt;
        if (url && !ScanArchive::liesWithin(*url, folders, rootMappings)) {
            ++result.filesOutsideFolders;
        } else if (url) {
            pathHere.try_emplace(archivedAsset.id, url->path());
            const bool taken = kept.contains(archivedAsset.id) || keptPaths.contains(url->path());
            if (const auto status = taken ? std::nullopt : unchangedFile(*entry, *url)) {
                VideoAsset asset = archivedAsset;
                // A copy made with its times kept is another file to the Trash's check: the asset
                // takes the identity of the file now there.
                if (asset.fileIdentitySnapshot) asset.fileIdentitySnapshot = asset.fileIdentitySnapshot->relocated(*url, *status);
                asset.url = *url;
                asset.metadata.fileSize = status->size;
                asset.exactHash = confirmedHash(store, asset.url);
                asset.isProtected = protectedFolders.holds(asset.url);
                kept.emplace(asset.id, result.assets.size());
                keptPaths.insert(asset.url.path());
                result.assets.push_back(std::move(asset));
            }
        }
        if (progress && (processed % kProgressInterval == 0 || processed == total)) progress(processed, total);
    }

    for (const auto& decision : archived->decisions) {
        const bool isMatch = decision.kind != MatchKind::different;
        const auto left = kept.find(decision.leftAssetID);
        const auto right = kept.find(decision.rightAssetID);
        if (left == kept.end() || right == kept.end()) {
            // A file of the pair changed, went missing or was left out here: the claim stands
            // unconfirmed until a scan here looks at the files as they are now. A pair with a file
            // outside the chosen folders, or twice the same file, is nothing a scan here decides.
            const auto leftPath = pathHere.find(decision.leftAssetID);
            const auto rightPath = pathHere.find(decision.rightAssetID);
            if (isMatch && leftPath != pathHere.end() && rightPath != pathHere.end() &&
                leftPath->second != rightPath->second) {
                ++result.unconfirmedMatches;
            }
            continue;
        }
        if (decision.kind != MatchKind::exact) {
            // Whether two videos look the same was judged from another machine's fingerprints (or
            // written into the file by hand): only a scan here, from frames decoded here, decides it.
            ++result.droppedVisualClaims;
            if (isMatch) ++result.unconfirmedMatches;
            continue;
        }
        if (!sameContent(result.assets[left->second], result.assets[right->second])) {
            ++result.droppedExactClaims;
            ++result.unconfirmedMatches;
            continue;
        }
        result.decisions.push_back(decision);
    }
    result.groups = GroupAssembler(keeperPolicy).groups(result.assets, GroupAssembler::decisionsFor(precision, result.decisions));
    result.progress = describe(result.assets, result.decisions.size(), result.groups.size());
    return result;
}

} // namespace veradon
