#pragma once

#include <filesystem>
#include <string_view>

#include "core/archive/ScanArchive.hpp"

namespace veradon {

// The scan archive file: the archive's JSON document, pretty-printed with sorted keys and ISO 8601
// dates, written atomically (a temporary file beside the target, synced, then renamed over it).
struct ScanArchiveFile {
    // The ending of an archive file's default name.
    static constexpr std::string_view kFileSuffix = ".veradon-scan.json";

    // Streams the document entry by entry into the file. Throws std::system_error for a file
    // failure or json::JsonError for a value that cannot be encoded; the target is then untouched.
    static void write(const ScanArchive& archive, const std::filesystem::path& path);

    // Parses and decodes the file as a stream, entry by entry; no compatibility test (the caller
    // asks `isCompatible`).
    // Throws std::system_error when the file cannot be read, json::JsonError when it is no archive.
    static ScanArchive read(const std::filesystem::path& path);
};

} // namespace veradon
