#pragma once

#include <cstdint>
#include <vector>

#include "app/fileops/trash/AssetExpectation.hpp"
#include "app/fileops/trash/RetentionCheck.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// A checked cleanup selection (TrashService::PreparedSelection): what will move, what stays, and
// everything needed to check it all again right before the move.
struct PreparedSelection {
    Uuid id;                                        // new for every preparation
    std::vector<AssetExpectation> requestedAssets; // every distinct selected file, canonical URLs, by path
    std::vector<FileURL> authorizedRootURLs;        // the roots that exist as folders, as the caller gave them
    std::vector<RetentionCheck> retentionChecks;    // the caller's checks with canonical selected URLs
    std::vector<FileURL> assetURLs;                 // files that do not lie in a folder that moves whole
    std::vector<FileURL> folderURLs;                // folders that move whole (directory form), shortest first
    std::vector<FileURL> downgradedFolderURLs;      // folders that stay, by canonical path
    std::int64_t downgradedOtherItemCount = 0;

    std::int64_t selectedFileCount() const { return static_cast<std::int64_t>(requestedAssets.size()); }
    bool requiresExplicitConfirmation() const { return !downgradedFolderURLs.empty(); }

    bool operator==(const PreparedSelection&) const = default;
};

} // namespace veradon
