/*
 * Turns a folder comparison, and the merge that may follow it, into display texts and a filtered
 * item list. The verdict functions share one test, so title and detail cannot disagree. In the
 * merge texts a side names the folder that receives the files; the other one is the source that
 * goes to the Trash. Progress and per-side values are optional, and their absence has its own
 * result.
 */
#include "app/presenters/review/FolderComparisonContent.hpp"

#include <algorithm>
#include <cstdint>

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon::folder_comparison_content {
namespace {

// Returns a reference into the comparison, so it must not outlive it.
const FileURL& folder(const FolderComparisonResult& comparison, FolderComparisonSide side) {
    return side == FolderComparisonSide::incoming ? comparison.incomingFolder : comparison.existingFolder;
}

FolderComparisonSide other(FolderComparisonSide side) {
    return side == FolderComparisonSide::incoming ? FolderComparisonSide::existing : FolderComparisonSide::incoming;
}

} // namespace

// The starting filter covers the three kinds of difference that verdictDetail() counts; matching
// files stay hidden until their status is added to the set.
std::set<FolderDifferenceStatus> initialStatuses() {
    return {FolderDifferenceStatus::changed, FolderDifferenceStatus::onlyIncoming, FolderDifferenceStatus::onlyExisting};
}

bool differs(const FolderComparisonResult& comparison) { return comparison.summary.differenceCount() > 0; }

std::string verdictTitle(const FolderComparisonResult& comparison) {
    return differs(comparison) ? L10n::tr("Folders are different") : L10n::tr("Folders are identical");
}

// The three difference counts share one fixed sentence without plural forms; only the count of
// matching files picks a singular or plural.
std::string verdictDetail(const FolderComparisonResult& comparison) {
    const auto& s = comparison.summary;
    if (differs(comparison)) {
        return L10n::format("%d changed, %d only new, %d only existing.",
                            {std::int64_t{s.changedCount}, std::int64_t{s.onlyIncomingCount},
                             std::int64_t{s.onlyExistingCount}});
    }
    return L10n::plural("%d file matches in both folders.", "%d files match in both folders.", std::int64_t{s.equalCount});
}

// Copies the matching items in their original order. An empty set of statuses gives an empty list,
// not the full one.
std::vector<FolderComparisonItem> filteredItems(const FolderComparisonResult& comparison,
                                                const std::set<FolderDifferenceStatus>& shown) {
    std::vector<FolderComparisonItem> items;
    std::copy_if(comparison.items.begin(), comparison.items.end(), std::back_inserter(items),
                 [&](const FolderComparisonItem& item) { return shown.contains(item.status); });
    return items;
}

std::string mergeTitle(const FolderComparisonResult& comparison, FolderComparisonSide side) {
    const std::string plain =
        side == FolderComparisonSide::existing ? L10n::tr("Merge Into Existing") : L10n::tr("Merge Into New");
    if (side != comparison.recommendedMergeTarget()) return plain;
    return L10n::format("%@ (Recommended)", {plain});
}

// The source is passed twice because the sentence names it at both ends. Merging into existing
// folder "Old" from incoming "New" reads: files only in New go into Old, then New moves to Trash.
std::string mergeMessage(const FolderComparisonResult& comparison, FolderComparisonSide side) {
    const std::string target = folder(comparison, side).lastPathComponent();
    const std::string source = folder(comparison, other(side)).lastPathComponent();
    return L10n::format("Veradon will put the files that exist only in %@ into %@, keep changed files as renamed "
                        "copies when names conflict, keep one copy of identical files, then move %@ to Trash.",
                        {source, target, source});
}

std::string mergedMessage(const FolderMergeResult& result) {
    const auto moved = std::int64_t{result.movedFileCount};
    const auto renamed = std::int64_t{result.renamedConflictCount};
    std::string message = L10n::plural("%d file moved into %@.", "%d files moved into %@.", moved,
                                       {moved, result.targetFolder.lastPathComponent()});
    // The conflict sentence is left out at zero, while the moved count is stated even when it is
    // 0.
    if (renamed > 0) {
        message += " " + L10n::plural("%d conflict was kept as a renamed copy.",
                                      "%d conflicts were kept with renamed copies.", renamed);
    }
    message += " " + L10n::format("%@ was moved to the Trash.", {result.removedFolder.lastPathComponent()});
    return message;
}

// Cancelling is tested first, so its text replaces the counts even while progress still arrives.
std::string mergeProgressText(const std::optional<MergeProgress>& progress, bool cancelling) {
    if (cancelling) return L10n::tr("Cancelling the merge…");
    if (!progress) return L10n::tr("Preparing the merge…");
    const auto done = std::int64_t{progress->doneFileCount};
    const auto total = std::int64_t{progress->totalFileCount};
    // The total picks the plural form, not the done count: 1 of 5 reads "files", 1 of 1 reads
    // "file".
    if (progress->step == MergeProgress::Step::copying)
        return L10n::plural("Copied %d of %d file", "Copied %d of %d files", total, {done, total});
    return L10n::plural("Moved %d of %d file", "Moved %d of %d files", total, {done, total});
}

// No progress gives no value, which keeps a merge still being prepared apart from one at 0.
std::optional<double> mergeProgressFraction(const std::optional<MergeProgress>& progress) {
    if (!progress) return std::nullopt;
    // Nothing to transfer counts as complete, and the division below never sees a zero total.
    if (progress->totalFileCount <= 0) return 1.0;
    // The cast comes before the division, which would otherwise drop the fraction if both counts
    // are integers: 3 of 4 gives 0.75, not 0. The clamp keeps a done count above the total at 1.
    return std::clamp(static_cast<double>(progress->doneFileCount) / progress->totalFileCount, 0.0, 1.0);
}

// Tests for presence, not for the value, so an empty file shows its size of zero and only an
// absent one reads "Missing".
std::string sideSize(const std::optional<std::int64_t>& size) {
    return size ? AppFormatters::fileSize(*size) : L10n::tr("Missing");
}

// An absent date stays blank, since sideSize() already has a word for a missing side.
std::string sideDate(const std::optional<Date>& modifiedAt) {
    return modifiedAt ? AppFormatters::dateTime(*modifiedAt) : std::string();
}

} // namespace veradon::folder_comparison_content
