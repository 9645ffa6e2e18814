#pragma once

#include <cstdint>
#include <string>

namespace veradon {

// The flags a file event carries. The values are those of the event-stream vocabulary the rest of
// the system speaks (one bit per meaning); this layer never emits a "history done" marker.
namespace FileEventFlag {
inline constexpr std::uint32_t mustScanSubDirs = 0x00000001;
inline constexpr std::uint32_t userDropped = 0x00000002;
inline constexpr std::uint32_t kernelDropped = 0x00000004;
inline constexpr std::uint32_t eventIdsWrapped = 0x00000008;
inline constexpr std::uint32_t rootChanged = 0x00000020;
inline constexpr std::uint32_t mount = 0x00000040;
inline constexpr std::uint32_t unmount = 0x00000080;
inline constexpr std::uint32_t itemCreated = 0x00000100;
inline constexpr std::uint32_t itemRemoved = 0x00000200;
inline constexpr std::uint32_t itemInodeMetaMod = 0x00000400;
inline constexpr std::uint32_t itemRenamed = 0x00000800;
inline constexpr std::uint32_t itemModified = 0x00001000;
inline constexpr std::uint32_t itemIsFile = 0x00010000;
inline constexpr std::uint32_t itemIsDir = 0x00020000;
inline constexpr std::uint32_t itemIsSymlink = 0x00040000;
} // namespace FileEventFlag

// "Since now": a stream opened from this id replays nothing.
inline constexpr std::uint64_t kFileEventIdSinceNow = 0xFFFFFFFFFFFFFFFFull;

// One recorded change under a watched folder.
struct FileEvent {
    std::string path;       // absolute path of the item
    std::uint64_t id = 0;   // increasing within the process; 0 for a change of the watched folder itself
    std::uint32_t flags = 0;

    bool hasFlag(std::uint32_t flag) const { return (flags & flag) != 0; }
    bool operator==(const FileEvent&) const = default;
};

} // namespace veradon
