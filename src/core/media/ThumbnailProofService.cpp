#include "core/media/ThumbnailProofService.hpp"

#include <filesystem>
#include <string>
#include <unordered_map>
#include <system_error>

#include "core/model/video/VideoAsset.hpp"
#include "core/store/ProofThumbnailStore.hpp"
#include "platform/image/Bitmap.hpp"

namespace veradon {

ThumbnailProofService::ThumbnailProofService(std::shared_ptr<const ProofThumbnailStore> store,
                                             std::shared_ptr<VideoContentExtracting> extractor)
    : thumbnailStore(std::move(store)), frameExtractor(std::move(extractor)) {}

std::vector<ProofFrame> ThumbnailProofService::proofFrames(const std::vector<VideoAsset>& assets) const {
    std::vector<ProofFrame> rows;
    rows.reserve(proofPositions.size());
    for (const double position : proofPositions) {
        ProofFrame row{position, {}};
        row.thumbnails.reserve(assets.size());
        // Copies with the same bytes show the same frame: it is made once, from the first of them
        // whose file is there, and shared (a failed frame is not tried again); each copy still
        // needs its own file to show it.
        std::unordered_map<std::string, std::shared_ptr<const Bitmap>> byContent;
        for (const auto& asset : assets) {
            const double seconds = position * asset.metadata.duration;
            std::error_code error;
            std::shared_ptr<const Bitmap> image;
            if (!std::filesystem::exists(asset.url.fsPath(), error)) {
                image = nullptr;
            } else if (const auto made = byContent.find(asset.exactHash); asset.hasExactHash() && made != byContent.end()) {
                image = made->second;
            } else {
                image = thumbnail(asset, seconds);
                if (asset.hasExactHash()) byContent.emplace(asset.exactHash, image);
            }
            row.thumbnails.push_back({asset.id, asset.displayName(), std::move(image), seconds});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::shared_ptr<const Bitmap> ThumbnailProofService::thumbnail(const VideoAsset& asset, double seconds) const {
    std::error_code error;
    if (!std::filesystem::exists(asset.url.fsPath(), error)) return nullptr;
    if (auto cached = thumbnailStore->image(asset, seconds, thumbnailWidth)) {
        return std::make_shared<const Bitmap>(std::move(*cached));
    }
    Bitmap frame;
    try {
        frame = frameExtractor->thumbnail(asset.url, seconds, kRequestedSize);
    } catch (const std::exception&) {
        return nullptr; // nothing is cached for a frame that failed
    }
    thumbnailStore->save(frame, asset, seconds, thumbnailWidth);
    return std::make_shared<const Bitmap>(std::move(frame));
}

} // namespace veradon
