#pragma once

#include <filesystem>

namespace veradon {

// Moves (renames) a file, folder or symbolic link to `to` on the same file system, never replacing
// anything already at `to`:
//  - renameat2(RENAME_NOREPLACE), which refuses atomically;
//  - where the file system refuses the flag (EINVAL): link + unlink for files and links (the link
//    refuses an existing target atomically), and for folders a check for an existing target right
//    before a plain rename;
// Throws std::filesystem::filesystem_error carrying both paths and the errno: std::errc::file_exists
// when something is at `to`, std::errc::cross_device_link (EXDEV) when the two lie on different file
// systems (the caller then copies), anything else as the system reports it.
void moveItemNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// The same between two open folders: the entry `from` in `fromFolder` becomes `to` in `toFolder`
// (names relative to the descriptors; AT_FDCWD for the working folder). Throws as above.
void moveItemNoReplace(int fromFolder, const std::filesystem::path& from, int toFolder,
                       const std::filesystem::path& to);

} // namespace veradon
