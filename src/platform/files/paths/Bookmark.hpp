#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace veradon {

// Where bookmark data leads now.
struct BookmarkResolution {
    std::filesystem::path path; // the folder where it is now
    bool isStale = false;       // the folder moved or was replaced since the data was made
};

// Bookmark data: the persistent reference to a folder that the application and the monitor agent
// both store (authorized folders, library roots). It is UTF-8 JSON
//   {"version":1,"path":<canonical path>,"dev":<st_dev>,"ino":<st_ino>,
//    "volume":<stable volume identifier>,"mountPoint":<mount point of its volume>}
// Resolution needs the folder at its recorded path and the recorded mount point still mounted: the
// empty folder left behind by an unmounted volume never resolves, so a library on a disconnected
// disk reads as unavailable rather than as empty. A folder found at the path with another inode or
// on another volume resolves as stale. A folder renamed within its parent folder is found again
// there by its inode and resolves, as stale, at its new path; one moved to another parent folder or
// to another disk is not followed.

// Bookmark data for an existing folder (symbolic links are resolved first).
// Throws FileError when the folder cannot be read or is not a folder.
std::vector<std::uint8_t> makeBookmarkData(const std::filesystem::path& folder);

// nullopt when the data cannot be resolved: not bookmark data, the folder is gone (and not renamed
// beside its old name), or its volume is not mounted (the empty mount point left behind never
// resolves). Never throws.
std::optional<BookmarkResolution> resolveBookmarkData(std::span<const std::uint8_t> data);

} // namespace veradon
