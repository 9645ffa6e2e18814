/*
 * Computes the results screen's values from one input snapshot by passing the same groups and
 * selection to the planner's functions. The plan, the smart selection report and the folder
 * candidates also share one path resolver.
 */
#include "app/session/cleanup/CleanupResultState.hpp"

#include "app/cleanup/CleanupPathResolver.hpp"
#include "app/cleanup/CleanupPlanner.hpp"

namespace veradon {

CleanupResultState CleanupResultState::compute(const CleanupResultStateInput& input) {
    static const std::vector<VideoAsset> noAssets;
    static const std::vector<MatchGroup> noGroups;
    // A null list counts as empty. The static empties let both branches bind by reference, so the
    // shared lists aren't copied.
    const auto& assets = input.allAssets ? *input.allAssets : noAssets;
    const auto& groups = input.groups ? *input.groups : noGroups;
    CleanupPathResolver paths; // one resolver for the whole computation: each path resolved once
    CleanupResultState state;
    state.rows = CleanupPlanner::rows(groups, input.selectedAssetIDs, input.protectedFolderPaths);
    state.plan = CleanupPlanner::cleanupPlan(groups, input.selectedAssetIDs, input.selectedFolderPaths,
                                             input.protectedFolderPaths, &paths);
    state.smartSelectionReport = CleanupPlanner::smartSelectionReport(
        groups, input.protectedFolderPaths, input.keeperPolicy, input.manualKeeperAssetIDs,
        {input.allowTaggedFiles, input.allowBundleFiles}, &paths);
    // When whole-folder cleanup is off, the candidate list stays empty and its computation is
    // skipped.
    if (input.allowWholeFolderCleanup) {
        state.folderCandidates =
            CleanupPlanner::folderCandidates(assets, groups, input.selectedAssetIDs, input.rootPaths, &paths);
    }
    state.bundleSummaries = CleanupPlanner::bundleSummaries(groups, input.selectedAssetIDs);
    return state;
}

} // namespace veradon
