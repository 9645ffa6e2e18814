#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/fingerprint/ProofFrame.hpp"
#include "core/media/VideoContentExtracting.hpp"

namespace veradon {

class ProofThumbnailStore;
struct VideoAsset;

// Makes the proof rows of a duplicate group: at five fixed fractions of each copy's duration, one
// small frame per copy, read from the proof-thumbnail cache or decoded by the media back end and then
// cached. Copies with the same bytes (the same exact hash) share one frame per position. Frames are
// made one after another; nothing fails: a frame that cannot be had is a thumbnail without image.
//
// Threading: the fields never change after construction; calls from several threads are safe as far
// as the store and the back end allow (both allow concurrent calls).
class ThumbnailProofService {
public:
    ThumbnailProofService(std::shared_ptr<const ProofThumbnailStore> thumbnailStore,
                          std::shared_ptr<VideoContentExtracting> frameExtractor);

    // One row per proof position, in order; each row holds one thumbnail per asset, in the given order.
    std::vector<ProofFrame> proofFrames(const std::vector<VideoAsset>& assets) const;

    // One asset's frame at `seconds`: from the cache, else from the back end (then cached); null
    // when the file is gone or the back end fails.
    std::shared_ptr<const Bitmap> thumbnail(const VideoAsset& asset, double seconds) const;

    const std::vector<double> proofPositions{0.1, 0.3, 0.5, 0.7, 0.9};
    const std::int64_t thumbnailWidth = 240;
    const std::shared_ptr<const ProofThumbnailStore> thumbnailStore;
    const std::shared_ptr<VideoContentExtracting> frameExtractor;

    // The largest frame asked of the back end.
    static constexpr VideoContentExtracting::Size kRequestedSize{240, 160};
};

} // namespace veradon
