#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/files/handles/FileDescriptor.hpp"

namespace veradon {

// An item named by an absolute path and reached through real folders only: every folder on the way
// is opened from "/" by its name without following a link, the item's parent stays open by
// descriptor, and the item is examined there without following a link at its name. In a folder that
// others may change (a shared folder without the sticky bit) a name can be taken at any moment by a
// link to somewhere else; whatever goes through parent() still acts in the folder that was reached,
// and isStillAtItsPath() tells whether the path still leads there.
//
// Move-only; not thread-safe.
class HeldItem {
public:
    // Holds the item at `path` (absolute; "." and ".." are taken lexically). Throws
    // FolderChangedError when a folder on the way is a link or no folder, and
    // std::filesystem::filesystem_error when a folder or the item cannot be reached or examined
    // (std::errc::no_such_file_or_directory when missing).
    static HeldItem open(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    // The held parent folder's descriptor, and the item's name in it.
    int parent() const { return parent_.get(); }
    const std::string& name() const { return name_; }
    // The item as examined when it was held.
    const struct stat& status() const { return status_; }
    bool isDirectory() const { return S_ISDIR(status_.st_mode); }
    // "/proc/self/fd/<parent>/<name>": a path to the item through the held parent, so that helpers
    // taking paths examine what is in that folder; the item's own name may still be a link.
    std::filesystem::path anchored() const;

    // True when the entry at the name in the held parent is still the item examined: the same
    // device, inode and kind, and for a file the same size and modification time.
    bool isUnchanged() const;
    // True when the path's folders still lead, through no link, to the held parent.
    bool isStillAtItsPath() const;
    // Throws FolderChangedError naming the folder that no longer leads to the held parent, or the
    // parent when the entry at the name is no longer the item examined (for a file: its size or time
    // changed).
    void requireUnchangedAtItsPath() const;

private:
    HeldItem(std::filesystem::path path, FileDescriptor parent, std::string name, struct stat parentStatus,
             struct stat status)
        : path_(std::move(path)), parent_(std::move(parent)), name_(std::move(name)), parentStatus_(parentStatus),
          status_(status) {}

    std::filesystem::path path_;
    FileDescriptor parent_;
    std::string name_;
    struct stat parentStatus_ {};
    struct stat status_ {};
};

} // namespace veradon
