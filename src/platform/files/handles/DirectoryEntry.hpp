#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace veradon {

// The identity of one directory entry, independent of the path that reaches it: the item's device
// and inode, its name, and the device and inode of the folder holding it. Two paths name the same
// entry when all of these agree: a bind mount or a second mount of a file system shows one entry
// under two paths, while hard links are distinct entries of one inode (another name or another
// folder) and stay distinct here.
struct DirectoryEntry {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool isDirectory = false;
    std::string name;
    std::uint64_t parentDevice = 0;
    std::uint64_t parentInode = 0;

    // The entry at `path` (a final symbolic link is not followed; the folders above it are).
    // Nullopt when it or its folder cannot be examined.
    static std::optional<DirectoryEntry> at(const std::filesystem::path& path);

    bool operator==(const DirectoryEntry&) const = default;
};

// True when `path` reaches the entry itself, or, when the entry is a folder, anything inside it.
// False when `path` cannot be examined.
bool reachesEntry(const std::filesystem::path& path, const DirectoryEntry& entry);

} // namespace veradon
