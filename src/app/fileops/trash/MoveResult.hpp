#pragma once

#include <optional>
#include <vector>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The targets of a Trash move, or its outcome (TrashService::MoveResult).
struct MoveResult {
    std::vector<FileURL> assetURLs;            // files to move, or moved
    std::vector<FileURL> folderURLs;           // folders to move whole, or moved
    std::vector<FileURL> downgradedFolderURLs; // folders kept in place
    std::optional<FileURL> receiptURL;         // the receipt file of the move

    bool operator==(const MoveResult&) const = default;
};

} // namespace veradon
