#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/archive/ScanArchive.hpp"

namespace veradon {

// The scan archive file: the archive's JSON document, pretty-printed with sorted keys and ISO 8601
// dates, written atomically (a temporary file beside the target, synced, then renamed over it) and
// readable by its owner alone (mode 0600 whatever the umask, also when it replaces a file).
struct ScanArchiveFile {
    // The ending of an archive file's default name.
    static constexpr std::string_view kFileSuffix = ".veradon-scan.json";

    // The document of a file without its entries, and how many entries it lists.
    struct Head {
        ScanArchive archive; // no entries
        std::int64_t entryCount = 0;
    };

    // Streams the document into the file with the entries the source yields, one at a time (the
    // keys after "entries" are taken from `archive` once the source is done; see
    // writeScanArchiveJSON). Throws std::system_error for a file failure, json::JsonError for a
    // value that cannot be encoded, or what the source throws; the target is then untouched.
    static void write(const ScanArchive& archive, const ScanArchiveEntrySource& entries,
                      const std::filesystem::path& path);
    // The same with the archive's own entries.
    static void write(const ScanArchive& archive, const std::filesystem::path& path);

    // Parses and decodes the whole file as a stream, entry by entry, into memory; no compatibility
    // test (the caller asks `isCompatible`). For small archives: `readHead` and `entries` keep
    // memory bounded (the lists kept within the file's size, see readScanArchiveJSON). Only a
    // regular file is read (links followed): a FIFO or a device is refused, never waited on. Throws
    // FileError when the file cannot be read (isUnsuitable() for no regular file), json::JsonError
    // when it is no archive.
    static ScanArchive read(const std::filesystem::path& path);
    // One pass over the file that keeps the document and counts the entries, dropping each
    // undecoded. Throws as `read`.
    static Head readHead(const std::filesystem::path& path);
    // A source that parses the file anew each time it runs and hands its entries over one at a
    // time (the roots and the result dropped unread: `readHead` has them); an entry that does not
    // decode goes to the sink's invalid-entry handler. Running it throws as `read`.
    static ScanArchiveEntrySource entries(const std::filesystem::path& path);
};

} // namespace veradon
