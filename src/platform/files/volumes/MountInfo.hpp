#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veradon {

// One mount from /proc/self/mountinfo.
struct MountEntry {
    std::uint64_t device = 0; // the st_dev of the mounted file system's root
    std::string root;         // the folder of the file system mounted here
    std::string mountPoint;
    std::string fsType;       // "ext4", "btrfs", "nfs4", "fuse.sshfs", ...
    std::string source;       // "/dev/sda1", "server:/export", "//host/share", ...

    bool isNetwork() const;

    bool operator==(const MountEntry&) const = default;
};

class MountInfo {
public:
    // Parses the text of a mountinfo file; lines that do not parse are skipped. Octal escapes
    // ("\040" for a space) are decoded.
    static std::vector<MountEntry> parse(std::string_view text);
    // The current process's mounts; empty when the file cannot be read.
    static std::vector<MountEntry> current();
    // The last-listed mount whose device is `device` (a later mount hides an earlier one).
    static std::optional<MountEntry> forDevice(const std::vector<MountEntry>& mounts, std::uint64_t device);
    // The mount whose mount point is the longest prefix of the absolute path `path` (the path
    // itself, or a folder above it followed by "/"); the last-listed one among equal mount points.
    // The path should have its symbolic links resolved. Nullopt only for an empty table.
    static std::optional<MountEntry> containing(const std::vector<MountEntry>& mounts, std::string_view path);
    // The root of the volume that holds the absolute, link-resolved `path`: the mount point of the
    // mount containing it, except below a desktop share mount (fuse.gvfsd-fuse at
    // /run/user/<uid>/gvfs), where every share is a folder of its own and counts as a volume root.
    // Nullopt only for an empty table.
    static std::optional<std::string> volumeRoot(const std::vector<MountEntry>& mounts, std::string_view path);
    // True when something is mounted exactly at `path`.
    static bool isMountPoint(const std::vector<MountEntry>& mounts, std::string_view path);
};

// cifs, smb3, nfs, nfs4, sshfs, gvfs and the like.
bool isNetworkFileSystemType(std::string_view fsType);

} // namespace veradon
