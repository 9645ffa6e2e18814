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
#include "core/archive/ScanArchiveError.hpp"
#include "core/archive/ScanArchiveImportSummary.hpp"
#include "core/archive/ScanArchiveResult.hpp"
#include "core/archive/ScanArchiveRoot.hpp"
#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"
#include "platform/files/FileURL.hpp"

namespace veradon {

// A whole fingerprint cache (and the result on screen) as one JSON document, for another machine
// or a moved library. Every file is recorded by its absolute path and, under a scan root, by the
// root and its path below it.
struct ScanArchive {
    static constexpr std::string_view kFormat = "com.orvanta.tessalin.scan-archive";
    static constexpr std::int64_t kSchemaVersion = 1;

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

    bool operator==(const ScanArchive&) const = default;
};

// The document with ISO 8601 dates (whole seconds, UTC "Z").
Json toJson(const ScanArchive& archive);
ScanArchive scanArchiveFromJson(const Json& object); // throws json::JsonError

// Parses and decodes a document from a stream. Each entry is decoded as soon as its text has been
// read and its JSON dropped, so the whole document never exists as JSON in memory. Throws
// json::JsonError for malformed text or a document that does not decode.
ScanArchive readScanArchiveJSON(std::istream& in);

// Writes the document pretty-printed (indent 2) with sorted keys: the same bytes as
// json::dump(toJson(archive), 2), but streamed so that only one entry's JSON exists at a time.
// `sink` receives consecutive pieces of text. Throws json::JsonError (a non-finite number).
void writeScanArchiveJSON(const ScanArchive& archive, const std::function<void(std::string_view)>& sink);

} // namespace veradon
