#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/cleanup/CleanupPlan.hpp"
#include "app/fileops/transfer/CleanupDestinationOptions.hpp"
#include "app/fileops/trash/PreparedSelection.hpp"
#include "app/session/cleanup/CleanupReport.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// A checked cleanup request (ScanViewModel::TrashConfirmation): the verified selection, where it can
// go, and the selection it was made from, so that the run can refuse it once the selection changed.
struct TrashConfirmation {
    PreparedSelection prepared;
    CleanupDestinationOptions destinationOptions;
    std::optional<CleanupReport> previousReport; // set for an alternative destination only
    std::set<std::string> selectedAssetIDs;
    std::set<std::string> affectedAssetIDs;
    std::set<std::string> selectedFolderPaths;
    std::vector<VideoAsset> reviewAssets; // the files that move, in the file browser's path order
    std::int64_t affectedGroupCount = 0;
    CleanupPlan cleanupPlan;

    const Uuid& id() const { return prepared.id; }
    std::int64_t selectedFileCount() const { return prepared.selectedFileCount(); }
    std::int64_t folderCount() const { return static_cast<std::int64_t>(prepared.folderURLs.size()); }
    std::int64_t downgradedFolderCount() const { return static_cast<std::int64_t>(prepared.downgradedFolderURLs.size()); }
    std::int64_t downgradedOtherItemCount() const { return prepared.downgradedOtherItemCount; }
    std::int64_t checkedGroupCount() const { return affectedGroupCount; }
    std::int64_t recoverableBytes() const { return cleanupPlan.recoverableBytes; }
    std::int64_t protectedSkippedCount() const { return cleanupPlan.protectedSkippedCount; }
    std::int64_t taggedAssetCount() const { return cleanupPlan.taggedAssetCount; }
    std::int64_t bundleAssetCount() const { return cleanupPlan.bundleAssetCount; }
    const std::vector<VideoAsset>& selectedVideos() const { return reviewAssets; }
    std::int64_t alreadyMovedCount() const { return previousReport ? previousReport->movedCount : 0; }
    // A folder was downgraded, a bundle file moves, or the Trash cannot take everything: the
    // confirmation is shown whatever the setting says.
    bool requiresExplicitConfirmation() const {
        return prepared.requiresExplicitConfirmation() || cleanupPlan.bundleAssetCount >= 1 ||
               destinationOptions.needsAlternative;
    }
};

} // namespace veradon
