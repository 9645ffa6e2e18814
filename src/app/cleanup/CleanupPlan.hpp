#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace veradon {

// A selection of files and folders checked and expanded for moving. A default-constructed plan is
// the empty plan, which is safe to move.
struct CleanupPlan {
    std::set<std::string> assetIDs;         // files moved one by one
    std::set<std::string> affectedAssetIDs; // every file that moves, alone or inside a moved folder
    std::set<std::string> folderPaths;      // normalized folders moved whole
    std::int64_t affectedGroupCount = 0;
    std::set<std::string> groupsWithoutRemainingCopies;
    std::int64_t protectedSkippedCount = 0;
    std::int64_t taggedAssetCount = 0;
    std::int64_t bundleAssetCount = 0;
    std::int64_t recoverableBytes = 0;

    // No group would lose every copy.
    bool isSafeToMove() const { return groupsWithoutRemainingCopies.empty(); }
    std::int64_t totalItemCount() const { return static_cast<std::int64_t>(assetIDs.size() + folderPaths.size()); }

    bool operator==(const CleanupPlan&) const = default;
};

} // namespace veradon
