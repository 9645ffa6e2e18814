#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/library/LibraryFileStatus.hpp"

namespace veradon {

// The cached state of a path that has no usable asset (never encoded).
struct LibraryFileState {
    LibraryFileStatus status = LibraryFileStatus::metadataOK;
    std::int64_t fingerprintVersion = 0;
    bool isIgnored = false;
    bool isProtected = false;
    std::optional<std::string> errorMessage;

    bool shouldSkipIndexing() const { return isIgnored || veradon::shouldSkipIndexing(status); }

    bool operator==(const LibraryFileState&) const = default;
};

} // namespace veradon
