#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace veradon {

// A file written whole now and then and grown in between, each write on disk before it returns:
//  - `replace` writes the whole file (temporary file, fsync, rename, fsync of the folder), so a crash
//    leaves the old file or the new one;
//  - `rewriteFrom` keeps the first bytes as they are, writes new ones after them and syncs the data,
//    so a record costs its own bytes, not the file's. The room for the new bytes is taken first
//    (fallocate, the size unchanged), so a full disk refuses the write before the file changes; a
//    write that fails part way anyway has the replaced bytes put back, so a failed write leaves the
//    file as it was. A crash during it leaves the kept bytes intact and what follows them torn:
//    readers of such a file know where its last whole record ends.
// Only the file this object left is grown: when the file at the path is missing, was replaced or
// has another size, or when a failed write could not be undone, `rewriteFrom` writes nothing and
// says so, and the caller writes the whole file again.
//
// Every failure throws std::filesystem::filesystem_error. Not thread-safe.
class GrowingFile {
public:
    explicit GrowingFile(std::filesystem::path path, mode_t mode = 0644);

    const std::filesystem::path& path() const { return path_; }
    // The size this object left the file at (0 before its first write or after a failed one).
    std::uint64_t size() const { return written_ ? written_->size : 0; }
    // Bytes handed to the disk by this object so far.
    std::uint64_t bytesWritten() const { return bytesWritten_; }

    void replace(std::string_view contents);
    // Keeps the first `offset` bytes, writes `tail` after them and ends the file there. Returns false
    // without writing when the file is not as this object left it or `offset` lies beyond its end.
    // `roomAfter` more bytes are kept free on the disk beyond the new end, for the next write (the
    // room is given back by the next write that keeps none). The bytes from `offset` to the end are
    // read first, to be put back after a failure.
    bool rewriteFrom(std::uint64_t offset, std::string_view tail, std::uint64_t roomAfter = 0);

private:
    struct Written {
        dev_t device = 0;
        ino_t inode = 0;
        std::uint64_t size = 0;
    };

    std::filesystem::path path_;
    mode_t mode_;
    std::optional<Written> written_;
    std::uint64_t bytesWritten_ = 0;
};

} // namespace veradon
