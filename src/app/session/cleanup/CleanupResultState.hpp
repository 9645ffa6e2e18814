#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/cleanup/BundleSummary.hpp"
#include "app/cleanup/CleanupPlan.hpp"
#include "app/cleanup/FolderCleanupCandidate.hpp"
#include "app/cleanup/SmartSelectionReport.hpp"
#include "app/cleanup/VideoResultRow.hpp"
#include "core/model/matching/KeeperPolicy.hpp"
#include "core/model/matching/MatchGroup.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// The snapshot of a scan session model that the result-state computation works on off the main
// thread. Assets and groups are shared immutable lists, so taking a snapshot costs the same however
// large the result is.
struct CleanupResultStateInput {
    std::shared_ptr<const std::vector<VideoAsset>> allAssets;
    std::shared_ptr<const std::vector<MatchGroup>> groups;
    std::set<std::string> selectedAssetIDs;
    std::set<std::string> selectedFolderPaths;
    std::set<std::string> protectedFolderPaths;
    std::vector<std::string> rootPaths;
    bool allowWholeFolderCleanup = false;
    KeeperPolicy keeperPolicy;
    std::set<std::string> manualKeeperAssetIDs;
    bool allowTaggedFiles = false;
    bool allowBundleFiles = false;
};

// The five values the results screen shows, computed together from one snapshot.
struct CleanupResultState {
    std::vector<VideoResultRow> rows;
    CleanupPlan plan;
    SmartSelectionReport smartSelectionReport;
    std::vector<FolderCleanupCandidate> folderCandidates;
    std::vector<BundleSummary> bundleSummaries;

    // Pure; runs on any thread. Folder candidates only when whole-folder cleanup is allowed.
    static CleanupResultState compute(const CleanupResultStateInput& input);
};

} // namespace veradon
