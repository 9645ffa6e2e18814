#pragma once

#include <filesystem>
#include <string>

namespace veradon {

// The content hash of a whole file: lower-case hexadecimal SHA-256, read in 1 MiB pieces. The one
// computation behind a scan's exact hash and every check of a file against such a hash.
class FileContentHash {
public:
    // Throws FileError when the file cannot be opened or read, or (fileReadUnknown) when it changed
    // while it was read; CancellationError when the calling thread's stop token is stopped.
    static std::string sha256(const std::filesystem::path& path);
};

} // namespace veradon
