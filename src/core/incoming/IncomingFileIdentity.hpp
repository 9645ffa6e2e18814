#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Date.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// A file's identifiers, size and modification date, without a content signature. It keys cached
// quick signatures, fingerprint preparation and the incoming queue; never encoded.
struct IncomingFileIdentity {
    std::optional<std::string> volumeIdentifier;
    std::optional<std::string> fileResourceIdentifier;
    std::int64_t fileSize = 0;
    Date modifiedAt;

    // Reads fresh attributes. Throws FileError: its own failures, and fileReadUnknown for an item
    // that is not a regular file.
    static IncomingFileIdentity capture(const FileURL& url);

    // Whether both name one file (the same volume and file number, both known): two names of it
    // (hard links) whatever their sizes and dates said when captured.
    bool isSameFile(const IncomingFileIdentity& other) const {
        return volumeIdentifier && fileResourceIdentifier && volumeIdentifier == other.volumeIdentifier &&
               fileResourceIdentifier == other.fileResourceIdentifier;
    }

    bool operator==(const IncomingFileIdentity&) const = default;
};

} // namespace veradon

template <>
struct std::hash<veradon::IncomingFileIdentity> {
    std::size_t operator()(const veradon::IncomingFileIdentity& i) const noexcept;
};
