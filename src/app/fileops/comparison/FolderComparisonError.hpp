#pragma once

#include <stdexcept>
#include <string>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// A failure of a folder comparison or merge; what() is the localized description (errorDescription).
class FolderComparisonError : public std::runtime_error {
public:
    enum class Kind {
        protectedFolder,     // payload: the folder's name (its path when it has none)
        folderUnavailable,   // payload: the folder's name
        volumeUnavailable,   // payload: the disk's name
        selectedFileMissing, // payload: the item's name
        unsupportedItem,     // payload: the item's relative path
        folderChanged,       // payload: the folder's name
        mergeRolledBack,     // payload: the description of the failure that caused the rollback
        mergeDiskFull,       // rolled back; payload: the name of the folder whose disk had no room, or
                             // empty for the disk of Veradon's own data (the merge journal)
        recoveryRequired,    // payload: the staging folder's path, or the journal file's path
        sameFolder,
        nestedFolders,
        targetIsVolumeRoot, // payload: the folder's path; staging beside it would land on another disk
    };

    FolderComparisonError(Kind kind, std::string payload = {});

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }

private:
    Kind kind_;
    std::string payload_;
};

// The name an error shows for an item: its last path component, or its whole path when that is empty.
std::string itemDisplayName(const FileURL& url);

} // namespace veradon
