#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/fileops/comparison/ItemKind.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// What proves that an item on disk is still the one that was examined. Two identities match when
// every field is equal (operator==).
struct ItemIdentity {
    ItemKind kind = ItemKind::other;
    std::uint64_t deviceID = 0;
    std::uint64_t fileID = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint16_t posixMode = 0;                        // permission bits with set-user-ID, set-group-ID and sticky
    std::optional<std::string> sampleSignature;         // regular files: the sampled content signature
    std::optional<std::string> symbolicLinkDestination; // links: the target text as stored

    // Reads the item itself (a final symbolic link is not followed). Throws FolderComparisonError
    // selectedFileMissing when it cannot be examined; a failure to sample a file or to read a link
    // is passed on as the platform's error.
    static ItemIdentity of(const FileURL& url);

    // Seconds since 1970 with the nanosecond part.
    double modifiedAt() const;

    bool operator==(const ItemIdentity&) const = default;
};

} // namespace veradon
