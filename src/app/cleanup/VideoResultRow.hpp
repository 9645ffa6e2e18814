#pragma once

#include <cstdint>
#include <string>

#include "app/cleanup/QualityScore.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// One file of one duplicate group, as a row of the results list; identified by the asset's id.
struct VideoResultRow {
    std::string groupID;
    VideoAsset asset;
    bool isSelected = false;
    bool isKeeper = false;
    bool isProtected = false;
    QualityScore quality;
    double confidence = 0;            // the group's highest decision confidence
    std::int64_t recoverableBytes = 0; // the file's size, 0 for the keeper
    std::string reason;               // localized "Keeper", "Bundle review", "Duplicate" or "Tagged"

    const std::string& id() const { return asset.id; }

    bool operator==(const VideoResultRow&) const = default;
};

} // namespace veradon
