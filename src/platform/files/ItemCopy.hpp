#pragma once

#include <filesystem>

namespace veradon {

// Copies a file, a symbolic link or a folder (recursively) to `to`, which must not exist, keeping
// what a person restoring the copy by hand expects to find:
//  - regular files: the target is created with O_EXCL (nothing is ever replaced), the content is
//    copied with copy_file_range (read/write where the kernel cannot), then permission bits,
//    access and modification times and the `user.*` extended attributes (tags) are set, and the
//    data is flushed to disk (fsync) before returning;
//  - symbolic links stay links with the same target text;
//  - folders: created, filled, then given the folder's permissions, times and `user.*` attributes.
// A target file system without extended attributes (ENOTSUP) loses only the attributes. A failed
// file copy removes the partial file it created. Other kinds of items (devices, sockets) are refused
// with ENOTSUP. Memory use is bounded whatever the file size.
// Throws std::filesystem::filesystem_error with the errno (std::errc::file_exists when `to` exists).
void copyItem(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace veradon
