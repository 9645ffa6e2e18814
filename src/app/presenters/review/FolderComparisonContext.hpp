#pragma once

#include <string>

#include "app/fileops/comparison/FolderComparisonResult.hpp"
#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// A finished folder comparison handed from the review window to its sheet.
struct FolderComparisonContext {
    IncomingDuplicateEvent event;
    VideoAsset matchedAsset;
    FolderComparisonResult comparison;

    std::string id() const { return comparison.id(); }
};

} // namespace veradon
