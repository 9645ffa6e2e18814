#pragma once

#include <string>
#include <vector>

#include "app/fileops/comparison/FolderComparisonItem.hpp"
#include "app/fileops/comparison/FolderComparisonSide.hpp"
#include "app/fileops/comparison/FolderComparisonSummary.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The comparison of two folders at one moment: every relative path found in either, in the order
// the file browser lists names.
struct FolderComparisonResult {
    FileURL incomingFolder; // canonical
    FileURL existingFolder; // canonical
    std::vector<FolderComparisonItem> items;
    FolderComparisonSummary summary;

    // "<incoming path>|<existing path>".
    std::string id() const { return incomingFolder.path() + "|" + existingFolder.path(); }

    // The side with more files receives the other; a tie goes to the incoming folder.
    FolderComparisonSide recommendedMergeTarget() const {
        return summary.incomingFileCount >= summary.existingFileCount ? FolderComparisonSide::incoming
                                                                      : FolderComparisonSide::existing;
    }

    bool operator==(const FolderComparisonResult&) const = default;
};

} // namespace veradon
