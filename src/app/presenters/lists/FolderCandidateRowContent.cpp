/*
 * Turns a folder candidate and its selection flag into the finished texts, symbol names and tint
 * names of one row. Two facts about the candidate decide the look: whether it is a scan root, and
 * whether it can go to Trash whole. A three-way branch sets the image and the pill, then the
 * control, accessibility and count texts are filled in for every kind of folder.
 */
#include "app/presenters/lists/FolderCandidateRowContent.hpp"

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

FolderCandidateRowContent FolderCandidateRowContent::make(const FolderCleanupCandidate& candidate, bool isSelected) {
    const bool canMove = candidate.canTrashWholeFolder();
    FolderCandidateRowContent row;
    row.displayName = candidate.displayName();
    row.folderPath = candidate.folderPath;
    row.isSelected = isSelected;
    row.isScanRoot = candidate.isAuthorizedRoot;
    // The scan root is tested first, so its lock and note win whatever canMove says. The other two
    // branches leave scanRootNote empty.
    if (row.isScanRoot) {
        row.folderImage = "externaldrive.fill";
        row.folderImageTint = "orange";
        row.pillTitle = L10n::tr("Scan root — protected");
        row.pillImage = "lock.fill";
        row.pillTint = "orange";
        row.scanRootNote = L10n::tr(
            "Scan roots are never moved to Trash by folder cleanup. Select duplicate videos inside them instead.");
    } else if (canMove) {
        // Only what the control offers: a folder outside every scan root never moves whole.
        row.folderImage = "folder.badge.minus";
        row.folderImageTint = "orange";
        row.pillTitle = L10n::tr("Whole folder can move");
        row.pillImage = "trash.fill";
        row.pillTint = "orange";
    } else {
        row.folderImage = "folder";
        row.folderImageTint = "secondary";
        row.pillTitle = L10n::tr("Files only");
        row.pillImage = "doc.on.doc";
        row.pillTint = "secondary";
    }
    // The glyph follows the selection, while tint and enabling follow canMove. A folder that is
    // selected but can no longer move whole therefore shows a checked square that is muted and
    // disabled.
    row.glyph = isSelected ? "checkmark.square.fill" : "square";
    row.glyphTint = canMove ? "cyan" : "muted";
    row.controlEnabled = canMove;
    row.controlHelp = L10n::tr(canMove ? "Move this whole folder to Trash instead of moving its files one by one."
                                       : "This folder still contains videos that are not selected, so the app will "
                                         "not offer whole-folder cleanup.");
    // The label names what a click would do and the value names the present state: a selected
    // folder reads "Remove folder ..." with the value "Selected to move to Trash".
    row.accessibilityLabel = isSelected ? L10n::format("Remove folder %@ from Trash selection", {row.displayName})
                                        : L10n::format("Select folder %@ for Trash", {row.displayName});
    row.accessibilityValue = L10n::tr(isSelected ? "Selected to move to Trash" : "Not selected");
    row.accessibilityHint = L10n::tr(canMove ? "Moves this whole folder to Trash instead of moving its files one by one."
                                             : "This folder still contains videos that are not selected, so "
                                               "whole-folder cleanup is not available.");
    row.lockAccessibilityLabel = L10n::tr("Scan root protected from whole-folder cleanup");
    // The plural form goes by the known videos, not the selected ones: 2 selected of 3 gives "2 of
    // 3 known videos selected", 1 of 1 gives "1 of 1 known video selected".
    row.countsLine = L10n::plural("%d of %d known video selected - %@ currently selected",
                                  "%d of %d known videos selected - %@ currently selected", candidate.knownVideoCount,
                                  {candidate.selectedKnownVideoCount, candidate.knownVideoCount,
                                   AppFormatters::fileSize(candidate.selectedBytes)});
    row.revealHelp = L10n::format("Reveal %@ in Finder", {row.displayName});
    return row;
}

} // namespace veradon
