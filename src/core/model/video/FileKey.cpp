/*
 * Keys a file by its volume and file identifiers, else by asset id; the prefixes keep both kinds
 * apart.
 */
#include "core/model/video/FileKey.hpp"

namespace veradon {

std::string FileKey::of(const VideoAsset& asset) {
    const auto& snapshot = asset.fileIdentitySnapshot;
    if (!snapshot || !snapshot->volumeIdentifier || !snapshot->fileResourceIdentifier) return "asset:" + asset.id;
    return "file:" + *snapshot->volumeIdentifier + '\x1F' + *snapshot->fileResourceIdentifier;
}

} // namespace veradon
