#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/volumes/MountInfo.hpp"

namespace veradon {

// The stable identifier text of the volume that holds a file, meant to survive remounts:
//  1. the file system's UUID ("uuid:<UPPER-CASE UUID>", or "string:<label>" for a UUID that is not
//     one, such as a FAT serial), from /dev/disk/by-uuid or libblkid;
//  2. on btrfs, whose files carry anonymous device numbers, the file-system id from statfs
//     ("number:<decimal>"), which is stable and tells subvolumes apart;
//  3. on network file systems, "string:<fstype>:<source>" from /proc/self/mountinfo;
//  4. otherwise "number:<st_dev>".
// Answers are cached per device number; the cache is dropped when the mount table changes.
// Thread-safe.
class VolumeIdentifier {
public:
    // `device` is the st_dev of `path` (from FileStatus), which keys the cache.
    static std::string forFile(const std::filesystem::path& path, std::uint64_t device);

    // "uuid:<UPPER-CASE>" for a canonical UUID text, else "string:<text>".
    static std::string fromFileSystemUuid(std::string_view uuidText);

    // What is known about one volume, and the identifier chosen from it by the order above.
    struct Facts {
        std::uint64_t device = 0;
        std::optional<std::string> fileSystemUuid;
        std::optional<std::uint64_t> btrfsFileSystemID;
        std::optional<MountEntry> mount;
    };
    static std::string fromFacts(const Facts& facts);
};

} // namespace veradon
