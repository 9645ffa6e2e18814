#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/fileops/comparison/FolderComparisonItem.hpp"
#include "app/fileops/comparison/FolderComparisonResult.hpp"
#include "app/fileops/comparison/FolderComparisonSide.hpp"
#include "app/fileops/comparison/FolderDifferenceStatus.hpp"
#include "app/fileops/merge/FolderMergeResult.hpp"
#include "app/fileops/merge/MergeProgress.hpp"
#include "platform/base/Date.hpp"

namespace veradon {

// The texts and the table filter of the folder comparison sheet.
namespace folder_comparison_content {
// The statuses the table shows when the sheet opens: every one but `equal`.
std::set<FolderDifferenceStatus> initialStatuses();
bool differs(const FolderComparisonResult& comparison);
// "Folders are different" or "Folders are identical".
std::string verdictTitle(const FolderComparisonResult& comparison);
// "%d changed, %d only new, %d only existing." or "%d files match in both folders.".
std::string verdictDetail(const FolderComparisonResult& comparison);
// The items whose status is shown, in the comparison's order.
std::vector<FolderComparisonItem> filteredItems(const FolderComparisonResult& comparison,
                                                const std::set<FolderDifferenceStatus>& shown);
// "Merge Into Existing" / "Merge Into New", with "(Recommended)" for the recommended side.
std::string mergeTitle(const FolderComparisonResult& comparison, FolderComparisonSide side);
// The confirmation of a merge into `side`: the other folder's files go into that side's folder.
std::string mergeMessage(const FolderComparisonResult& comparison, FolderComparisonSide side);
// "%d files moved into %@. %d conflicts were kept with renamed copies." and "%@ was moved to the Trash."
std::string mergedMessage(const FolderMergeResult& result);
// The line under a running merge: "Preparing the merge…" before its first step, then "Copied %d of
// %d files" and "Moved %d of %d files"; "Cancelling the merge…" once the user cancelled it.
std::string mergeProgressText(const std::optional<MergeProgress>& progress, bool cancelling);
// The part of the running merge's current step that is done, 0...1; none before its first step.
std::optional<double> mergeProgressFraction(const std::optional<MergeProgress>& progress);
// The first line of a table cell: "Missing" without a size, else the file size.
std::string sideSize(const std::optional<std::int64_t>& size);
// The second line: the date and time, or nothing.
std::string sideDate(const std::optional<Date>& modifiedAt);
} // namespace folder_comparison_content

} // namespace veradon
