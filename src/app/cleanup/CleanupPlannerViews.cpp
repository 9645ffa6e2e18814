// The results screen's rows, whole-folder candidates and media-bundle summaries.

#include <algorithm>
#include <map>
#include <unordered_set>

#include "app/cleanup/CleanupPlanner.hpp"
#include "core/base/Localization.hpp"
#include "core/model/video/FileKey.hpp"
#include "core/model/video/ProtectedFolders.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/text/Text.hpp"

namespace veradon {

namespace {

// The suggested keeper stands as long as it is not selected itself. Once it is selected, a single
// unselected copy takes its place: with copies A, B and C, A suggested, and A and B selected, the
// keeper is C.
std::optional<std::string> effectiveKeepAssetID(const MatchGroup& group, const std::set<std::string>& selectedAssetIDs) {
    if (group.suggestedKeepAssetID && !selectedAssetIDs.contains(*group.suggestedKeepAssetID)) return group.suggestedKeepAssetID;
    const VideoAsset* onlyUnselected = nullptr;
    std::size_t unselected = 0;
    for (const VideoAsset& asset : group.assets) {
        if (selectedAssetIDs.contains(asset.id)) continue;
        ++unselected;
        onlyUnselected = &asset;
    }
    // With several unselected copies, or with none, no single survivor can be named, so the
    // suggestion is returned even though it is selected, or nothing when the group has none. A row
    // can therefore be selected and keeper at once.
    if (unselected == 1) return onlyUnselected->id;
    return group.suggestedKeepAssetID;
}

// The order of the tests is the precedence: the keeper wins over a bundle, and a bundle wins over
// tags. A tagged copy inside a bundle reads "Bundle review"; "Tagged" is left for tagged copies
// outside any bundle.
std::string selectionReason(const VideoAsset& asset, const std::optional<std::string>& effectiveKeeper) {
    if (effectiveKeeper && asset.id == *effectiveKeeper) return L10n::tr("Keeper");
    if (asset.bundleContext) return L10n::tr("Bundle review");
    if (asset.finderTags.empty()) return L10n::tr("Duplicate");
    return L10n::tr("Tagged");
}

// Running totals of one folder while folderCandidates walks the known videos. The counts do not
// recognize a repeated video, though the id set does, so each video may be added only once per
// folder. Equal counts mean that every tallied video is selected.
struct FolderCandidateAccumulator {
    std::int64_t knownVideoCount = 0;
    std::int64_t selectedKnownVideoCount = 0;
    std::int64_t selectedBytes = 0;
    std::set<std::string> selectedAssetIDs;

    void add(const VideoAsset& asset, bool isSelected) {
        knownVideoCount += 1;
        if (!isSelected) return;
        selectedKnownVideoCount += 1;
        // The sum stops at the limit of the type, because a signed overflow would be undefined
        // behaviour.
        selectedBytes = numbers::saturatingAdd(selectedBytes, asset.metadata.fileSize);
        selectedAssetIDs.insert(asset.id);
    }
};

// The video's folder and every folder above it up to and including its scan root (the longest
// root holding the file); for a video under no root, every folder above it except "/".
std::vector<std::string> ancestorCandidatePaths(const VideoAsset& asset, const std::vector<std::string>& roots,
                                                CleanupPathResolver& paths) {
    const std::string& file = paths.normalized(asset.url.path());
    const std::string* root = nullptr;
    // With nested roots the innermost one wins. For roots /V and /V/Trips, a file in /V/Trips
    // stops its walk at /V/Trips and adds nothing to the tally of /V.
    for (const std::string& candidate : roots) {
        if (!cleanup_path::isAtOrInside(file, candidate)) continue;
        if (root == nullptr || candidate.size() > root->size()) root = &candidate;
    }
    std::vector<std::string> result;
    std::string folder = paths.normalized(asset.folderPath());
    while (!folder.empty() && folder != "/") {
        // A path shorter than the root cannot lie at or below it, so the walk ends here even if no
        // step equalled the root exactly.
        if (root && folder.size() < root->size()) break;
        result.push_back(folder);
        if (root && folder == *root) break;
        // Each parent is normalized again so that it can equal a root and so that videos from
        // different subfolders meet under the same tally key.
        folder = paths.normalized(FileURL(folder, true).deletingLastPathComponent().path());
    }
    return result;
}

bool plainTextLess(const std::string& a, const std::string& b) { return text::compareNormalized(a, b) < 0; }

} // namespace

// Gives one row per group and asset, in the order of the input, so a video listed in two groups
// gets two rows. Keeper, kept file and confidence belong to the group and are worked out once
// before its rows.
std::vector<VideoResultRow> CleanupPlanner::rows(std::span<const MatchGroup> groups, const std::set<std::string>& selectedAssetIDs,
                                                 const std::set<std::string>& protectedFolderPaths) {
    std::vector<VideoResultRow> rows;
    for (const MatchGroup& group : groups) {
        const std::optional<std::string> keeper = effectiveKeepAssetID(group, selectedAssetIDs);
        const double confidence = group.highestConfidence();
        // Removing another name of the kept file frees nothing either.
        std::optional<std::string> keptFile;
        // This needs its own pass before the rows are built, since the keeper may come after other
        // names of the same file. The key stays empty when the group has no keeper or the keeper's
        // id is not among its assets.
        for (const VideoAsset& asset : group.assets) {
            if (keeper && asset.id == *keeper) keptFile = FileKey::of(asset);
        }
        for (const VideoAsset& asset : group.assets) {
            VideoResultRow row;
            row.groupID = group.id;
            row.asset = asset;
            row.isSelected = selectedAssetIDs.contains(asset.id);
            row.isKeeper = keeper && asset.id == *keeper;
            row.isProtected = ProtectedFolders::protects(protectedFolderPaths, asset);
            row.quality = QualityScore::score(asset);
            row.confidence = confidence;
            // Either condition alone gives 0, as the conditional applies to the whole "or". The
            // value does not depend on the selection: an unselected copy that is not the kept file
            // still shows its full size.
            row.recoverableBytes = row.isKeeper || FileKey::of(asset) == keptFile ? 0 : asset.metadata.fileSize;
            row.reason = selectionReason(asset, keeper);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Works in three passes: collect the distinct videos, tally each one into its ancestor folders,
// then keep the folders that qualify and sort them. When no resolver is passed, one that lives
// only for this call is used.
std::vector<FolderCleanupCandidate> CleanupPlanner::folderCandidates(std::span<const VideoAsset> allAssets,
                                                                     std::span<const MatchGroup> groups,
                                                                     const std::set<std::string>& selectedAssetIDs,
                                                                     std::span<const std::string> rootPaths,
                                                                     CleanupPathResolver* paths) {
    const bool anySelected = std::any_of(allAssets.begin(), allAssets.end(),
                                         [&](const VideoAsset& asset) { return selectedAssetIDs.contains(asset.id); });
    // Only allAssets is consulted, so an id that is selected but occurs solely in groups does not
    // get past this point.
    if (!anySelected) return {};
    CleanupPathResolver localPaths;
    CleanupPathResolver& resolver = paths ? *paths : localPaths;

    std::vector<std::string> roots;
    for (const std::string& root : rootPaths) roots.push_back(resolver.normalized(root));
    const std::set<std::string> rootSet(roots.begin(), roots.end());
    // Both flags compare text with the normalized roots, so the candidate's path must be
    // normalized as well, which the tally keys are. Without roots both flags are false.
    const auto describe = [&](FolderCleanupCandidate& candidate) {
        candidate.isAuthorizedRoot = rootSet.contains(candidate.folderPath);
        candidate.isInsideAuthorizedRoot = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
            return cleanup_path::isInside(candidate.folderPath, root);
        });
    };

    // Every known video once: the result's files and the grouped ones (a file listed in several
    // groups counts once).
    std::vector<const VideoAsset*> known;
    std::unordered_set<std::string> seen;
    const auto know = [&](const VideoAsset& asset) {
        // Keeps pointers into the caller's spans, which outlive the call. The first occurrence
        // wins, so where both lists hold an id, the entry from allAssets supplies path and size.
        if (seen.insert(asset.id).second) known.push_back(&asset);
    };
    for (const VideoAsset& asset : allAssets) know(asset);
    for (const MatchGroup& group : groups) {
        for (const VideoAsset& asset : group.assets) know(asset);
    }

    // Folders that directly hold a selected grouped file.
    std::unordered_set<std::string> holdingSelected;
    for (const MatchGroup& group : groups) {
        for (const VideoAsset& asset : group.assets) {
            // Only grouped files count here. A selected video that is in no group can still make
            // its folder a candidate, but only when all videos tallied there are selected.
            if (selectedAssetIDs.contains(asset.id)) holdingSelected.insert(resolver.normalized(asset.folderPath()));
        }
    }

    // Moving a folder moves everything below it, so each folder tallies every known video at any
    // depth below it, within its scan root. A folder is a candidate when it directly holds a selected
    // grouped file or when every video it tallies is selected.
    std::map<std::string, FolderCandidateAccumulator> tallies;
    // Example under root /V, with /V/A/x selected and /V/B/y not: /V/A gets 1 of 1, /V/B gets 0 of
    // 1 and /V gets 1 of 2. Only /V/A becomes a candidate, unless /V also directly holds a
    // selected grouped file.
    for (const VideoAsset* asset : known) {
        const bool selected = selectedAssetIDs.contains(asset->id);
        for (const std::string& folder : ancestorCandidatePaths(*asset, roots, resolver)) tallies[folder].add(*asset, selected);
    }
    std::map<std::string, FolderCleanupCandidate> candidates;
    for (auto& [folder, tally] : tallies) {
        if (tally.selectedKnownVideoCount == 0) continue;
        const bool allSelected = tally.selectedKnownVideoCount == tally.knownVideoCount;
        if (!allSelected && !holdingSelected.contains(folder)) continue;
        FolderCleanupCandidate candidate;
        candidate.folderPath = folder;
        candidate.selectedAssetIDs = std::move(tally.selectedAssetIDs);
        candidate.knownVideoCount = tally.knownVideoCount;
        candidate.selectedKnownVideoCount = tally.selectedKnownVideoCount;
        candidate.selectedBytes = tally.selectedBytes;
        describe(candidate);
        candidates[folder] = std::move(candidate);
    }

    std::vector<FolderCleanupCandidate> result;
    result.reserve(candidates.size());
    for (auto& [folder, candidate] : candidates) result.push_back(std::move(candidate));
    // Folders that can be trashed whole come first, then those with more selected bytes, then by
    // path.
    std::stable_sort(result.begin(), result.end(), [](const FolderCleanupCandidate& a, const FolderCleanupCandidate& b) {
        if (a.canTrashWholeFolder() != b.canTrashWholeFolder()) return a.canTrashWholeFolder();
        if (a.selectedBytes != b.selectedBytes) return a.selectedBytes > b.selectedBytes;
        return plainTextLess(a.folderPath, b.folderPath);
    });
    return result;
}

// Collects the bundled videos of all groups under their bundle's root path. The first video met
// for a root supplies the context of the whole summary.
std::vector<BundleSummary> CleanupPlanner::bundleSummaries(std::span<const MatchGroup> groups,
                                                           const std::set<std::string>& selectedAssetIDs) {
    std::vector<BundleSummary> summaries;
    std::map<std::string, std::size_t> indexByRoot;
    std::unordered_set<std::string> seen;
    for (const MatchGroup& group : groups) {
        for (const VideoAsset& asset : group.assets) {
            // A video listed in several groups is taken once, so its bytes and its selection are
            // not counted twice.
            if (!asset.bundleContext || !seen.insert(asset.id).second) continue;
            // The map holds positions rather than pointers, because the vector may move its
            // elements as it grows. For roots P, Q, P the positions are 0, 1 and 0: the third
            // emplace finds the existing entry and adds no summary.
            const auto [found, inserted] = indexByRoot.emplace(asset.bundleContext->rootPath, summaries.size());
            if (inserted) summaries.push_back(BundleSummary{*asset.bundleContext, {}, 0, 0});
            // This reference must be taken after the push_back above, which may reallocate the
            // vector.
            BundleSummary& summary = summaries[found->second];
            summary.assets.push_back(asset);
            if (selectedAssetIDs.contains(asset.id)) {
                summary.selectedCount += 1;
                summary.recoverableBytes = numbers::saturatingAdd(summary.recoverableBytes, asset.metadata.fileSize);
            }
        }
    }
    for (BundleSummary& summary : summaries) {
        std::stable_sort(summary.assets.begin(), summary.assets.end(),
                         [](const VideoAsset& a, const VideoAsset& b) { return plainTextLess(a.url.path(), b.url.path()); });
    }
    std::stable_sort(summaries.begin(), summaries.end(), [](const BundleSummary& a, const BundleSummary& b) {
        const int bySoftware = text::compareNormalized(rawValue(a.context.software), rawValue(b.context.software));
        if (bySoftware != 0) return bySoftware < 0;
        return plainTextLess(a.context.rootPath, b.context.rootPath);
    });
    return summaries;
}

} // namespace veradon
