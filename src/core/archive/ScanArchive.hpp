#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive/ScanArchiveEntry.hpp"
#include "core/archive/ScanArchiveEntrySource.hpp"
#include "core/archive/ScanArchiveError.hpp"
#include "core/archive/ScanArchiveImportSummary.hpp"
#include "core/archive/ScanArchiveResult.hpp"
#include "core/archive/ScanArchiveRoot.hpp"
#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// A whole fingerprint cache (and the result on screen) as one JSON document, for another machine
// or a moved library. Every file is recorded by its absolute path and, under a scan root, by the
// root and its path below it.
struct ScanArchive {
    static constexpr std::string_view kFormat = "com.orvanta.tessalin.scan-archive";
    static constexpr std::int64_t kSchemaVersion = 1;
    // The most roots an archive may name; a library has a handful.
    static constexpr std::int64_t kMaximumRoots = 10000;

    std::string format = std::string(kFormat);
    std::int64_t schemaVersion = kSchemaVersion;
    Date exportedAt = Date::now();
    std::string appVersion;
    std::int64_t fingerprintAlgorithmVersion = 0;
    std::vector<ScanArchiveRoot> roots;
    std::vector<ScanArchiveEntry> entries; // ascending byte order of the stored path
    std::optional<ScanArchiveResult> currentResult = std::nullopt;

    // This format, at schema version 1 or below.
    bool isCompatible() const;

    // The file an entry stands for now. With a root id: the relinked root's folder with the
    // relative path below it; none without a relative path, without a mapping for the root, or when
    // the relative path is empty, absolute, holds "." or ".." components, or resolves (through
    // links) outside the relinked root. Without a root id: the original absolute path while
    // something exists there.
    static std::optional<FileURL> mappedURL(const ScanArchiveEntry& entry,
                                            const std::map<std::string, FileURL>& rootMappings);
    // Whether `url`, with its links resolved, lies below one of `folders` (their links resolved) or
    // below the folder of one of `rootMappings`: the places an import may take files from.
    static bool liesWithin(const FileURL& url, const std::vector<FileURL>& folders,
                           const std::map<std::string, FileURL>& rootMappings);

    bool operator==(const ScanArchive&) const = default;
};

// The document with ISO 8601 dates (whole seconds, UTC "Z").
Json toJson(const ScanArchive& archive);
ScanArchive scanArchiveFromJson(const Json& object); // throws json::JsonError

// Parses a document from a stream and hands each entry to `entries` as soon as its text has been read
// (its JSON then dropped), so neither the whole document nor all its entries ever exist in memory.
// The roots and the result's files and decisions are read by the same streaming reader, one at a
// time, so reading takes memory for the decoded archive and one item's JSON, not the file's text:
// a value larger than its kind can hold (a text over 1 MiB, an item of more than 65,536 values or
// 8 MiB of text, a result with more files than the archive has entries, more than kMaximumRoots
// roots) refuses the file (JsonStreamReader). So do lists that would take more memory than
// `textSize` bytes and 64 KiB (`textSize`: the size of the file the text comes from, so that a file
// made by hand of small elements costs no more memory than about its size), and a decision between
// files its result does not list.
// Every element of the top-level "entries" list is one entry; one that does not decode goes to
// `entries.invalidEntry`. Returns the document without entries. Throws json::JsonError for
// malformed or oversized text, a document whose other keys do not decode, or (without an
// invalid-entry handler) an entry that does not decode; and whatever the sink throws.
ScanArchive readScanArchiveJSON(std::istream& in, const ScanArchiveEntrySink& entries, std::uint64_t textSize);
// Only the entries, as the form above hands them over, for a document accepted before: the roots
// and the result are dropped unread. Throws as the form above.
void readScanArchiveEntriesJSON(std::istream& in, const ScanArchiveEntrySink& entries);
// The whole document with its entries (a small archive: the entries are all kept); any entry that
// does not decode throws json::JsonError.
ScanArchive readScanArchiveJSON(std::istream& in, std::uint64_t textSize);
// The document without entries and the number of elements of its "entries" list, which are
// dropped undecoded. Throws json::JsonError as the forms above.
ScanArchive readScanArchiveHeadJSON(std::istream& in, std::int64_t& entryCount, std::uint64_t textSize);

// Writes the document pretty-printed (indent 2) with sorted keys: the same bytes as
// json::dump(toJson(archive), 2) for an archive holding the entries, but streamed so that only one
// entry's JSON exists at a time. The entries come from `entries` (archive.entries is not used);
// the keys that follow "entries" in sorted order (exportedAt, the roots, ...) are read from
// `archive` only once the source has returned, so the source may still complete them.
// `sink` receives consecutive pieces of text. Throws json::JsonError (a non-finite number) and
// whatever the source throws.
void writeScanArchiveJSON(const ScanArchive& archive, const ScanArchiveEntrySource& entries,
                          const std::function<void(std::string_view)>& sink);
// The same with the archive's own entries.
void writeScanArchiveJSON(const ScanArchive& archive, const std::function<void(std::string_view)>& sink);

} // namespace veradon
