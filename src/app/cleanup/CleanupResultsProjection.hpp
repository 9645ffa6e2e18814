#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/cleanup/BundleSummary.hpp"
#include "app/cleanup/CleanupResultsProjectionInput.hpp"
#include "app/cleanup/FolderCleanupCandidate.hpp"
#include "core/model/matching/MatchGroup.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// The view-ready form of a scan result: the groups, folder candidates and bundle summaries that
// pass the search text and the "Selected only" switch, in the chosen order, with the counts the
// results screen shows. An immutable value; `build` runs off the main thread on a snapshot.
struct CleanupResultsProjection {
    std::vector<MatchGroup> groups;
    std::unordered_map<std::string, std::vector<VideoAsset>> assetsByGroupID;
    std::unordered_map<std::string, std::int64_t> selectedAssetCountByGroupID;
    std::vector<FolderCleanupCandidate> folderCandidates;
    std::int64_t trashableFolderCount = 0;
    std::int64_t unselectedTrashableFolderCount = 0;
    std::vector<BundleSummary> bundleSummaries;
    std::unordered_map<std::string, std::vector<VideoAsset>> assetsByBundleID; // every input summary, shown or not
    std::set<std::string> visibleGroupIDs;
    std::int64_t visibleVideoCount = 0;
    std::int64_t visibleRecoverableBytes = 0;
    std::string bundleSoftwareList; // "Photos, iMovie": the software of every input summary
    bool isReady = false;           // false only for `empty`

    // The copies the list shows for one of `groups`: those the filter listed, else all of them.
    const std::vector<VideoAsset>& listedCopies(const MatchGroup& group) const;

    // What the screen shows before the first build finishes.
    static const CleanupResultsProjection& empty();

    // Reads whether the running build has been cancelled.
    using CancellationCheck = std::function<bool()>;

    // The projection, or nothing when `isCancelled` answers true at one of the build's checkpoints
    // (every 256 groups while filtering them and after the filter, after indexing their copies, every
    // 256 groups and 4,096 comparisons while ordering them and after that, before ordering each shown
    // group's copies, after filtering the folders, after filtering the bundles, before ordering each
    // bundle's copies).
    static std::optional<CleanupResultsProjection> build(const CleanupResultsProjectionInput& input,
                                                         const CancellationCheck& isCancelled = {});
    static std::optional<CleanupResultsProjection> build(const CleanupResultsProjectionInput& input, std::stop_token stop);

    bool operator==(const CleanupResultsProjection&) const = default;
};

} // namespace veradon
