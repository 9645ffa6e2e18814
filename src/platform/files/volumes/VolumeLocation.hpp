#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/volumes/MountInfo.hpp"

namespace veradon {

// Which volume holds an item, and what kind of volume it is. Read fresh on every call from the
// item's attributes and /proc/self/mountinfo.
struct VolumeLocation {
    std::filesystem::path root; // the volume root (MountInfo::volumeRoot of the item's resolved path)
    std::string fileSystemType; // "ext4", "cifs", "fuse.gvfsd-fuse", ...
    bool isLocal = true;        // false for network file systems (isNetworkFileSystemType)
    std::uint64_t device = 0;   // st_dev of the item (symbolic links followed)

    // The volume of an existing item; symbolic links are followed. Throws FileError when the item
    // cannot be examined or the mount table holds no mount for it.
    static VolumeLocation of(const std::filesystem::path& path);
    static VolumeLocation of(const std::filesystem::path& path, const std::vector<MountEntry>& mounts);

    bool operator==(const VolumeLocation&) const = default;
};

// Whether two existing items lie on one volume: the same volume root and the same device number
// (btrfs subvolumes share a mount but not a device, and a rename between them fails with EXDEV).
// Throws FileError when either cannot be examined.
bool isOnSameVolume(const std::filesystem::path& a, const std::filesystem::path& b);

// The folder name of a removable volume that is not connected: the path lies in /media/<user>/<name>,
// /run/media/<user>/<name> or /mnt/<name> (<user> the current user name), and <name> is missing or
// is no mount point. Nullopt for every other path, and for a volume that is mounted.
std::optional<std::string> disconnectedVolumeName(const std::filesystem::path& path);
std::optional<std::string> disconnectedVolumeName(const std::filesystem::path& path, const std::string& userName,
                                                  const std::vector<MountEntry>& mounts);

} // namespace veradon
