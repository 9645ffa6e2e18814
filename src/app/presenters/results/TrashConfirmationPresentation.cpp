/*
 * Derives the wording, buttons and destination of the move alert from one pending confirmation.
 * The needsAlternative flag steers them all: it switches the title, the action, the first two
 * message lines and the destination together, so what the user reads agrees with where the files
 * go. A caller first asks whether the alert is needed, then shows its texts and buttons, and takes
 * the destination for the move.
 */
#include "app/presenters/results/TrashConfirmationPresentation.hpp"

#include <algorithm>

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"
#include "core/model/video/BundleSoftware.hpp"

namespace veradon::trash_confirmation_presentation {
namespace {

// Nothing pending counts as no alternative, so title() and actionTitle() fall back to the Trash
// wording where message() and buttons() return empty.
bool needsAlternative(const std::optional<TrashConfirmation>& pending) {
    return pending && pending->destinationOptions.needsAlternative;
}

std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += separator;
        text += lines[i];
    }
    return text;
}

} // namespace

std::string title(const std::optional<TrashConfirmation>& pending) {
    return needsAlternative(pending) ? L10n::tr("Choose where to move the selected files")
                                     : L10n::tr("Move selected items to Trash?");
}

std::string actionTitle(const std::optional<TrashConfirmation>& pending) {
    return needsAlternative(pending) ? L10n::tr("Move to NAS Recycle Bin") : L10n::tr("Move to Trash");
}

std::string message(const std::optional<TrashConfirmation>& pending) {
    if (!pending) return {};
    const TrashConfirmation& c = *pending;
    const CleanupDestinationOptions& options = c.destinationOptions;
    std::string moving = L10n::plural("%d selected video will move to Trash.", "%d selected videos will move to Trash.",
                                      c.selectedFileCount());
    if (c.folderCount() > 0) {
        moving += " " + L10n::plural("%d selected folder contains no other files and will move with them.",
                                     "%d selected folders contain no other files and will move with them.",
                                     c.folderCount());
    }
    // The order matters: the branch below overwrites entries 0 and 1 by index and leaves the
    // safety line at 2 in place. A line inserted before them would be overwritten in their stead.
    std::vector<std::string> lines = {
        std::move(moving),
        L10n::format("%@ recoverable.", {AppFormatters::fileSize(c.recoverableBytes())}),
        L10n::plural("Safety check passed for %d duplicate group: at least one copy will remain in it.",
                     "Safety check passed for %d duplicate groups: at least one copy will remain in each group.",
                     c.checkedGroupCount()),
    };
    // Without the Trash, the promise to move folders and the recoverable size no longer hold:
    // folders are kept, and space comes back only once the collected files are deleted. Both lines
    // are replaced, not extended.
    if (options.needsAlternative) {
        lines[0] = L10n::plural("The Trash is unavailable for this unit. Choose where to move %d selected video. "
                                "Original folders will be kept.",
                                "The macOS Trash is unavailable for this unit. Choose where to move %d selected videos. "
                                "Original folders will be kept.",
                                c.selectedFileCount());
        lines[1] = L10n::tr("The destination will open in Finder. Space is reclaimed when you delete the collected files "
                            "or empty the NAS Recycle Bin.");
        // One entry holds the heading and every recycle bin path, each on its own line.
        if (options.canUseNASRecycleBin) {
            std::string entry = L10n::tr("An existing NAS Recycle Bin is available:") + "\n";
            std::vector<std::string> paths;
            for (const auto& location : options.nasLocations) paths.push_back(location.recycleURL.path());
            entry += joined(paths, "\n");
            lines.push_back(std::move(entry));
            lines.push_back(L10n::tr("Original paths will be recorded for manual recovery."));
        }
    }
    if (c.downgradedFolderCount() > 0 && !options.needsAlternative) {
        // Two nouns vary here, so the inner plural is resolved first and inserted as text. With 1
        // folder and 3 other items, the folder count picks the singular sentence and %@ becomes "3
        // other items".
        lines.push_back(L10n::plural("%d selected folder contains %@ and will be kept. Only the selected videos inside "
                                     "it will move to Trash.",
                                     "%d selected folders contain %@ and will be kept. Only the selected videos inside "
                                     "them will move to Trash.",
                                     c.downgradedFolderCount(),
                                     {c.downgradedFolderCount(),
                                      L10n::plural("%d other item", "%d other items", c.downgradedOtherItemCount())}));
    }
    if (c.alreadyMovedCount() > 0) {
        lines.push_back(L10n::plural("%d video was already moved. This choice applies to the remaining selection.",
                                     "%d videos were already moved. This choice applies to the remaining selection.",
                                     c.alreadyMovedCount()));
    }
    if (c.taggedAssetCount() > 0) {
        lines.push_back(L10n::plural("%d selected file has tags.", "%d selected files have Finder tags.",
                                     c.taggedAssetCount()));
    }
    if (c.bundleAssetCount() > 0) {
        lines.push_back(L10n::format("Warning: some videos are in %@ bundles.", {bundleSoftwareNames(c)}));
    }
    if (c.protectedSkippedCount() > 0) {
        lines.push_back(L10n::plural("%d protected file was skipped.", "%d protected files were skipped.",
                                     c.protectedSkippedCount()));
    }
    return joined(lines, "\n");
}

std::vector<TrashAlertButton> buttons(const std::optional<TrashConfirmation>& pending) {
    using Action = TrashAlertButton::Action;
    using Role = TrashAlertButton::Role;
    if (!pending) return {};
    std::vector<TrashAlertButton> list;
    if (!pending->selectedVideos().empty()) {
        list.push_back({Action::reviewSelectedFiles, L10n::tr("Review selected files"), Role::plain});
    }
    if (pending->bundleAssetCount() >= 1) list.push_back({Action::reviewVideos, L10n::tr("Review videos"), Role::plain});
    const auto& options = pending->destinationOptions;
    // Move needs somewhere to go: the Trash, or an existing recycle bin. With neither, the user
    // can still choose a folder, if files are selected, or cancel.
    if (!options.needsAlternative || options.canUseNASRecycleBin) {
        list.push_back({Action::move, actionTitle(pending), Role::destructive});
    }
    if (pending->selectedFileCount() > 0) list.push_back({Action::chooseFolder, L10n::tr("Choose a Folder…"), Role::plain});
    // Added without a condition, so a pending confirmation can always be dismissed.
    list.push_back({Action::cancel, L10n::tr("Cancel"), Role::cancel});
    return list;
}

std::string bundleSoftwareNames(const TrashConfirmation& confirmation) {
    std::vector<std::string> names;
    // Videos outside a bundle have no context and add no name.
    for (const VideoAsset& asset : confirmation.selectedVideos()) {
        if (asset.bundleContext) names.emplace_back(rawValue(asset.bundleContext->software));
    }
    // Ascending text order: plain byte order of the UTF-8 texts.
    std::sort(names.begin(), names.end());
    // unique() removes only neighbouring duplicates, so it depends on the sort above: B, A, B
    // becomes A, B, B and then "A, B".
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return joined(names, ", ");
}

// The confirmation can force the alert with the setting off, but cannot suppress it with the
// setting on.
bool asksBeforeMoving(bool confirmBeforeTrash, const TrashConfirmation& confirmation) {
    return confirmBeforeTrash || confirmation.requiresExplicitConfirmation();
}

// Tests needsAlternative alone, not whether a recycle bin can be used. That condition is kept by
// buttons(), which offers the move only when one can, so check it before calling this from
// elsewhere.
CleanupDestination destination(const TrashConfirmation& confirmation) {
    if (confirmation.destinationOptions.needsAlternative) {
        return CleanupDestination::nasRecycleBin(confirmation.destinationOptions.nasLocations);
    }
    return CleanupDestination::macOSTrash();
}

} // namespace veradon::trash_confirmation_presentation
