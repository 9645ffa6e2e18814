#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/model/library/LibraryFileStatus.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "platform/base/Json.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// One cached file of a scan archive: its absolute path, and where it lies under a scan root its
// root and its path below that root, so that the root can be relinked to a new location.
struct ScanArchiveEntry {
    std::string originalPath; // as stored in the fingerprint cache
    std::optional<std::string> rootID = std::nullopt;
    std::optional<std::string> relativePath = std::nullopt; // below the root, without a leading "/"
    VideoAsset asset;
    // The cache's own copies; on import they win over the asset's.
    LibraryFileStatus status = LibraryFileStatus::metadataOK;
    std::int64_t fingerprintVersion = 0;
    bool isIgnored = false;
    bool isProtected = false;
    std::optional<std::string> errorMessage = std::nullopt;
    std::int64_t fileSize = 0;
    double modifiedAt = 0; // seconds since 1970

    // The asset moved to `url`, with the entry's status, version and flags.
    VideoAsset mappedAsset(const FileURL& url) const;
    // Whether a file of that size and modification time (seconds since 1970) is the one the entry
    // was exported from: the same size, and a time within a millisecond.
    bool describesFile(std::int64_t size, double modifiedTime) const;

    bool operator==(const ScanArchiveEntry&) const = default;
};

// Dates of the asset as ISO 8601 text; absent optionals are left out.
Json toJson(const ScanArchiveEntry& entry);
ScanArchiveEntry scanArchiveEntryFromJson(const Json& object); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::ScanArchiveEntry> {
    std::size_t operator()(const veradon::ScanArchiveEntry& entry) const noexcept;
};
