#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/cleanup/BundleSummary.hpp"
#include "app/cleanup/CleanupPlan.hpp"
#include "app/cleanup/FolderCleanupCandidate.hpp"
#include "app/cleanup/SmartSelectionReport.hpp"
#include "app/cleanup/VideoResultRow.hpp"
#include "app/cleanup/CleanupPathResolver.hpp"
#include "core/model/matching/KeeperPolicy.hpp"
#include "core/model/matching/MatchGroup.hpp"

namespace veradon {

// Cleanup planning over a scan result: Smart Select (which copies may go, never every copy of a
// group), the cleanup plan of a selection of files and folders, and the result rows, whole-folder
// candidates and media-bundle summaries of the results screen.
//
// Pure functions of their arguments apart from path resolution, which reads the disk. The
// operations that compare paths take an optional `CleanupPathResolver`; callers that run several
// of them for one result pass one resolver so each distinct path is resolved once. Any thread may
// call them; a resolver must not be shared between threads.
class CleanupPlanner {
public:
    struct SmartSelectOptions {
        bool allowTaggedFiles = false;
        bool allowBundleFiles = false;
    };

    // The proposed selection, leaving at least one copy of every group. A copy goes only where exact
    // or same-video decisions join it to the keeper; one tied to it by probable matches alone may be
    // another video that only looks alike, and is left for review.
    static SmartSelectionReport smartSelectionReport(std::span<const MatchGroup> groups,
                                                     const std::set<std::string>& protectedFolderPaths,
                                                     const KeeperPolicy& keeperPolicy,
                                                     const std::set<std::string>& manualKeeperAssetIDs,
                                                     SmartSelectOptions options,
                                                     CleanupPathResolver* paths = nullptr);

    // The copy of `group` that stays: its manual keeper, else its suggested keeper when that is a
    // member; nothing otherwise.
    static std::optional<std::string> keeperOf(const MatchGroup& group, const std::set<std::string>& manualKeeperAssetIDs);

    // The selection without manual keepers and with one copy of every wholly selected group put back
    // (its keeper, else its first copy).
    static std::set<std::string> selectionKeepingOneCopyPerGroup(std::set<std::string> selection,
                                                                 std::span<const MatchGroup> groups,
                                                                 const std::set<std::string>& manualKeeperAssetIDs);

    // What a selection of files and whole folders would move.
    static CleanupPlan cleanupPlan(std::span<const MatchGroup> groups, const std::set<std::string>& selectedAssetIDs,
                                   const std::set<std::string>& selectedFolderPaths,
                                   const std::set<std::string>& protectedFolderPaths,
                                   CleanupPathResolver* paths = nullptr);

    // One row per grouped file, group by group.
    static std::vector<VideoResultRow> rows(std::span<const MatchGroup> groups, const std::set<std::string>& selectedAssetIDs,
                                            const std::set<std::string>& protectedFolderPaths);

    // The folders that could move as a whole, movable ones first, then by selected bytes and path.
    static std::vector<FolderCleanupCandidate> folderCandidates(std::span<const VideoAsset> allAssets,
                                                                std::span<const MatchGroup> groups,
                                                                const std::set<std::string>& selectedAssetIDs,
                                                                std::span<const std::string> rootPaths,
                                                                CleanupPathResolver* paths = nullptr);

    // One summary per media bundle that holds grouped files, by software name and root path.
    static std::vector<BundleSummary> bundleSummaries(std::span<const MatchGroup> groups,
                                                      const std::set<std::string>& selectedAssetIDs);

    // The normal form cleanup planning compares paths in (see `CleanupPathResolver`).
    static std::string normalizedPath(std::string_view path) { return CleanupPathResolver::normalize(path); }
};

} // namespace veradon
