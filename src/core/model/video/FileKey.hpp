#pragma once

#include <string>

#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// Tells the names of one file apart from copies: names of one file (hard links) have one volume
// and file number in their scan-time identities.
struct FileKey {
    // The same text for the names of one file and a different one for every other file; an asset
    // whose identifiers are unknown is a file of its own.
    static std::string of(const VideoAsset& asset);
};

} // namespace veradon
