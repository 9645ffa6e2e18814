/*
 * Identifies directory entries by device, inode, name and parent folder, and tells whether a path
 * leads to an entry or into it. An exact match is tried first; for a folder, the search then
 * climbs from the resolved path to the root.
 */
#include "platform/files/handles/DirectoryEntry.hpp"

#include <sys/stat.h>

#include <system_error>

namespace veradon {

std::optional<DirectoryEntry> DirectoryEntry::at(const std::filesystem::path& path) {
    const auto absolute = path.lexically_normal();
    struct stat item {};
    if (::lstat(absolute.c_str(), &item) != 0) return std::nullopt;
    const auto parentPath = absolute.parent_path();
    struct stat parent {};
    // A bare name such as "a.txt" has an empty parent path, so the current folder is examined
    // instead.
    if (::stat(parentPath.empty() ? "." : parentPath.c_str(), &parent) != 0) return std::nullopt;
    DirectoryEntry entry;
    entry.device = item.st_dev;
    entry.inode = item.st_ino;
    entry.isDirectory = S_ISDIR(item.st_mode);
    entry.name = absolute.filename().string();
    entry.parentDevice = parent.st_dev;
    entry.parentInode = parent.st_ino;
    return entry;
}

bool reachesEntry(const std::filesystem::path& path, const DirectoryEntry& entry) {
    const auto self = DirectoryEntry::at(path);
    if (!self) return false;
    if (*self == entry) return true;
    if (!entry.isDirectory) return false;
    // Folders have no hard links: a folder above the path with the entry's device and inode is it.
    std::error_code ec;
    auto folder = std::filesystem::canonical(path, ec);
    if (ec) return false;
    // For "/a/b" this tests "/a/b", "/a" and "/", then stops. The path itself is included because
    // a folder mounted elsewhere may have another name and parent but the same device and inode. A
    // folder that cannot be examined is passed over.
    for (;;) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && st.st_dev == entry.device && st.st_ino == entry.inode) return true;
        if (!folder.has_relative_path()) return false;
        folder = folder.parent_path();
    }
}

} // namespace veradon
