/*
 * Derives everything the bar shows from one cleanup plan and the busy flag, in a single pass
 * without side effects. The count of groups left without a copy drives both the detail line and
 * the first badge, while the move buttons and the help text go by the plan's own safety check.
 */
#include "app/presenters/results/CleanupBarContent.hpp"

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

CleanupBarContent CleanupBarContent::make(const CleanupPlan& plan, bool isBusy) {
    CleanupBarContent bar;
    bar.filesLine = L10n::format("Files: %d · Folders: %d", {static_cast<std::int64_t>(plan.affectedAssetIDs.size()),
                                                              static_cast<std::int64_t>(plan.folderPaths.size())});
    const auto emptiedGroups = static_cast<std::int64_t>(plan.groupsWithoutRemainingCopies.size());
    bar.detailIsWarning = emptiedGroups > 0;
    // The warning replaces the size line instead of joining it, so the recoverable size is not
    // shown while a group would be emptied.
    bar.detailLine = bar.detailIsWarning
                         ? L10n::plural("%d duplicate group would have no copy left", "%d duplicate groups would have no copy left",
                                       emptiedGroups)
                         : L10n::format("%@ selected · Review before moving", {AppFormatters::fileSize(plan.recoverableBytes)});

    // Badges are appended in display order and a zero count adds none. With 2 emptied groups, 0
    // tagged and 1 bundled video the list is red "2", then orange "1".
    if (emptiedGroups > 0) {
        bar.badges.push_back({std::to_string(emptiedGroups), "exclamationmark.triangle.fill", "red",
                              L10n::tr("groups with no remaining copy"), false, {}});
    }
    if (plan.taggedAssetCount >= 1) {
        bar.badges.push_back({std::to_string(plan.taggedAssetCount), "tag.fill", "yellow", L10n::tr("tagged"), false, {}});
    }
    // Only this badge sets the flag and carries a longer text, whose wording follows the bundle
    // count.
    if (plan.bundleAssetCount >= 1) {
        bar.badges.push_back({std::to_string(plan.bundleAssetCount), "shippingbox.fill", "orange", L10n::tr("bundle"), true,
                              L10n::plural("Review %d video in a media bundle", "Review %d videos in media bundles",
                                           plan.bundleAssetCount)});
    }
    if (plan.protectedSkippedCount >= 1) {
        bar.badges.push_back(
            {std::to_string(plan.protectedSkippedCount), "lock.fill", "secondary", L10n::tr("skipped"), false, {}});
    }

    bar.canDeselectAll = plan.totalItemCount() > 0 && !isBusy;
    // Moving to a folder needs at least one affected asset, whereas the other two buttons go by
    // the total item count. Being busy disables all three.
    bar.canMoveToFolder = !plan.affectedAssetIDs.empty() && plan.isSafeToMove() && !isBusy;
    bar.canMoveToTrash = plan.totalItemCount() > 0 && plan.isSafeToMove() && !isBusy;
    // Depends on the safety check alone, so the text does not change while the bar is busy.
    bar.moveToTrashHelp = plan.isSafeToMove()
                              ? L10n::tr("Move the reviewed selection to Trash.")
                              : L10n::tr("Keep at least one copy in every duplicate group before moving files to Trash.");
    return bar;
}

} // namespace veradon
