#pragma once

#include <set>
#include <string>

#include "app/cleanup/CleanupPathResolver.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The protected folders as the cleanup plan reads them: the one rule of ProtectedFolders over paths
// normalized as the plan normalizes them (CleanupPathResolver).
//
// Not thread-safe, and its answers follow the disk as it was when each folder was first asked
// about: one instance per pass over a result.
class ProtectedFolderSet {
public:
    explicit ProtectedFolderSet(const std::set<std::string>& folderPaths);

    // Whether a protected folder holds the file at any depth.
    bool holds(const FileURL& file);
    bool isEmpty() const { return folders_.empty(); }

private:
    CleanupPathResolver paths_;
    std::set<std::string> folders_; // normalized
};

} // namespace veradon
