#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/model/matching/MatchDecision.hpp"
#include "core/model/matching/MatchGroup.hpp"
#include "core/model/progress/ScanProgress.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// The last completed analysis checked against the disk and regrouped, ready to be shown: the
// stored files that still exist (protection taken anew), the decisions between them, the groups
// under the current precision and keeper policy, the manual keepers that still lead a group, and
// the stored progress, and the count of a loaded archive's matches no scan here has confirmed.
struct RestoredAnalysisResult {
    std::shared_ptr<const std::vector<VideoAsset>> assets;
    std::shared_ptr<const std::vector<MatchDecision>> decisions;
    std::shared_ptr<const std::vector<MatchGroup>> groups;
    std::set<std::string> manualKeeperAssetIDs;
    ScanProgress progress;
    std::int64_t unconfirmedArchiveMatches = 0;
};

} // namespace veradon
