#pragma once

#include <string>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The outcome of a finished merge.
struct FolderMergeResult {
    FileURL targetFolder;  // canonical
    FileURL removedFolder; // the canonical source folder at its original path
    int movedFileCount = 0;
    int renamedConflictCount = 0;

    // "<target path>|<removed path>".
    std::string id() const { return targetFolder.path() + "|" + removedFolder.path(); }

    bool operator==(const FolderMergeResult&) const = default;
};

} // namespace veradon
