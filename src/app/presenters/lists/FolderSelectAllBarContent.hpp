#pragma once

#include <cstdint>
#include <string>

namespace veradon {

// The bar above the folder list that selects every folder that can move whole: shown while at
// least one can; its button works while one of them is not selected yet and the list is not busy.
struct FolderSelectAllBarContent {
    bool isShown = false;
    std::string title;  // "%d folders can move after cleanup"
    std::string detail;
    std::string buttonTitle;
    bool buttonEnabled = false;
    std::string buttonHelp;

    static FolderSelectAllBarContent make(std::int64_t trashableFolderCount, std::int64_t unselectedTrashableFolderCount,
                                          bool isBusy);

    bool operator==(const FolderSelectAllBarContent&) const = default;
};

} // namespace veradon
