/*
 * Works out the select-all bar from two folder counts and the busy flag. With 3 movable folders
 * and 1 unselected the button is enabled; with 0 unselected the bar stays but the button is
 * disabled; with 0 movable folders the bar is hidden.
 */
#include "app/presenters/lists/FolderSelectAllBarContent.hpp"

#include "core/base/Localization.hpp"

namespace veradon {

FolderSelectAllBarContent FolderSelectAllBarContent::make(std::int64_t trashableFolderCount,
                                                          std::int64_t unselectedTrashableFolderCount, bool isBusy) {
    FolderSelectAllBarContent bar;
    bar.isShown = trashableFolderCount >= 1;
    bar.title = L10n::plural("%d folder can move after cleanup", "%d folders can move after cleanup", trashableFolderCount);
    bar.detail = L10n::tr("Select every folder that would be empty once the selected duplicate files are removed.");
    bar.buttonTitle = L10n::tr("Select all empty folders");
    bar.buttonEnabled = unselectedTrashableFolderCount > 0 && !isBusy;
    bar.buttonHelp = L10n::tr(
        "Selects all folders that can safely move to Trash because every known video inside is already selected.");
    return bar;
}

} // namespace veradon
