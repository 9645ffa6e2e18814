#pragma once

#include <optional>
#include <vector>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The outcome of a transfer into collection folders (CleanupTransferService::Result).
struct CleanupTransferResult {
    std::vector<FileURL> movedAssetURLs; // selected files that left their place, in moving order
    // Selected files copied into a collection whose original was not removed because it changed
    // while it was moving: the copy holds the file as it was, the place holds what replaced it.
    std::vector<FileURL> copiedAssetURLs;
    std::vector<FileURL> collectionURLs; // collection folders created, in creation order
    std::optional<FileURL> receiptURL;   // the run's receipt, set once it exists

    bool operator==(const CleanupTransferResult&) const = default;
};

} // namespace veradon
