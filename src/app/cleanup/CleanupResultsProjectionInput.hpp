#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/cleanup/BundleSummary.hpp"
#include "app/cleanup/CleanupSort.hpp"
#include "app/cleanup/FolderCleanupCandidate.hpp"
#include "core/model/matching/MatchGroup.hpp"

namespace veradon {

// An immutable snapshot of what the results screen shows, taken when a projection is requested.
struct CleanupResultsProjectionInput {
    std::vector<MatchGroup> groups;
    std::vector<FolderCleanupCandidate> folderCandidates;
    std::vector<BundleSummary> bundleSummaries;
    std::set<std::string> selectedFolderPaths;
    std::set<std::string> selectedAssetIDs;
    std::set<std::string> affectedAssetIDs; // the current cleanup plan's affected copies
    std::string query;                      // the search text
    CleanupSort sort = CleanupSort::folder;
    bool selectedOnly = false;              // the "Selected only" switch
};

} // namespace veradon
