#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace veradon {

// Copies a file, a symbolic link or a folder (recursively) to `to`, which must not exist, keeping
// what a person restoring the copy by hand expects to find:
//  - regular files: the target is created with O_EXCL (nothing is ever replaced), the content is
//    copied with copy_file_range (read/write where the kernel cannot), then permission bits,
//    access and modification times and the `user.*` extended attributes (tags) are set, and the
//    data is flushed to disk (fsync) before returning;
//  - symbolic links stay links with the same target text;
//  - folders: created, filled, then given the folder's permissions, times and `user.*` attributes.
// A target file system without extended attributes (ENOTSUP) loses only the attributes. Other kinds
// of items (devices, sockets) are refused with ENOTSUP. Memory use is bounded whatever the file size.
//
// File content is copied in pieces of at most kCopyPieceSize. The calling thread's current stop token
// is checked before each item and after each piece, so a stop takes effect within one piece even in
// a large file. A copy that fails or is stopped removes what it created itself (the partial file,
// the files and folders of a partial folder copy) and nothing else: an entry that is no longer the
// one it created, and a folder that someone else put something into, stay.
// Throws std::filesystem::filesystem_error with the errno (std::errc::file_exists when `to` exists);
// CancellationError when stopped; whatever `progress` throws.
constexpr std::uint64_t kCopyPieceSize = 4 * 1024 * 1024;
// After each piece: the bytes of file content copied so far by this call (all files of a folder).
using CopyProgress = std::function<void(std::uint64_t bytesCopied)>;
void copyItem(const std::filesystem::path& from, const std::filesystem::path& to, const CopyProgress& progress = {});

} // namespace veradon
