#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace veradon {

// The content hash of a whole file: lower-case hexadecimal SHA-256, read in 1 MiB pieces. The one
// computation behind a scan's exact hash and every check of a file against such a hash.
class FileContentHash {
public:
    // How much of the file is read: after each piece, the bytes read so far and the file's size.
    using ReadProgress = std::function<void(std::uint64_t read, std::uint64_t size)>;

    // Throws FileError when the file cannot be opened or read, or (fileReadUnknown) when it changed
    // while it was read; CancellationError when the calling thread's stop token is stopped (checked
    // before the first piece and after each one).
    static std::string sha256(const std::filesystem::path& path, const ReadProgress& progress = {});
};

} // namespace veradon
