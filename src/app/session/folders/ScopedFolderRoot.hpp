#pragma once

#include <string>
#include <vector>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// An authorized folder as the file operations reach it: its stored (normalized) path and where its
// bookmark leads now. A file under the folder is reached through the resolved location, so a folder
// that moved since it was authorized still gives access to its files.
struct ScopedFolderRoot {
    std::string storedPath; // AppSettingsSnapshot::normalizedFolderPath of the folder's path
    FileURL url;            // the resolved folder (directory form)

    // The file rebuilt under the deepest root that holds it (the longest stored path; among equal
    // ones the first in the list); unchanged when no root holds it.
    static FileURL descendantURL(const FileURL& url, const std::vector<ScopedFolderRoot>& roots);

    bool operator==(const ScopedFolderRoot&) const = default;
};

} // namespace veradon
