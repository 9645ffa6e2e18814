#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/archive/ScanArchive.hpp"
#include "core/archive/ScanArchiveEntrySource.hpp"

namespace veradon {

class ChunkedReadBuffer;
class OperationProgress;

// A scan archive file read once and accepted for import: its document without the entries, how
// many entries it lists and the root ids they name. The file stays open, and the import reads the
// entries again, one at a time, from the same open file: neither the file's text nor its entries
// are ever held in memory as a whole.
struct DecodedScanArchive {
    ScanArchive archive; // without entries
    std::int64_t entryCount = 0;
    // The ids named by the root id of at least one entry (at most ScanArchive::kMaximumRoots: a file
    // whose entries name more is refused).
    std::set<std::string> requiredRootIDs;
    // For each of those ids, its first files in archive order (at most kSampleFilesPerRoot), each
    // reduced to its root id, relative path, size and modification time: enough to tell whether a
    // folder holds the root's files.
    static constexpr std::size_t kSampleFilesPerRoot = 32;
    std::map<std::string, std::vector<ScanArchiveEntry>> sampleFilesByRoot;

    // Reads the file in chunks of 4 MiB, parsing as it goes, and checks that this program can
    // import it. Import-budget units out of 1000: 10 + floor(min(read / size, 1) × 200) after each
    // chunk (10 while the size is unknown or 0), 220 once read, 320 once decoded and accepted, 350
    // once the root ids are collected. Throws FileError when the file cannot be opened or read
    // (isUnsuitable() for no regular file: a FIFO is never waited on), json::JsonError when it is
    // not an archive's JSON or its lists break their bounds (readScanArchiveJSON), ScanArchiveError (incompatibleArchive) for
    // another format or a schema version above 1, CancellationError when the thread's stop token
    // is stopped between chunks. An entry that does not decode is left to the import to count.
    static DecodedScanArchive decode(const std::filesystem::path& path, OperationProgress& progress);

    // The entries, parsed anew from the file's start (in chunks of 4 MiB) each time the source
    // runs, the roots and the result dropped unread; an entry that does not decode goes to the
    // sink's invalid-entry handler. Running it throws
    // as `decode` does, except that the document has been accepted already.
    ScanArchiveEntrySource entries() const;

    std::shared_ptr<ChunkedReadBuffer> file; // open for the second reading
};

} // namespace veradon
