#pragma once

#include <memory>
#include <string>
#include <vector>

namespace veradon {

class Bitmap;

// One thumbnail of one asset in a proof row.
struct ProofFrameThumbnail {
    std::string assetID;     // also the identity
    std::string displayName; // the file's name
    std::shared_ptr<const Bitmap> image; // the decoded thumbnail; null when none was produced
    double time = 0;         // seconds into the video

    const std::string& id() const { return assetID; }
};

// One row of thumbnails, one per group member, taken at the same relative position of each video.
struct ProofFrame {
    double position = 0; // 0 to 1
    std::vector<ProofFrameThumbnail> thumbnails;

    // The shortest position text with a fractional part, ":", and the asset ids joined with ":"
    // ("0.3:A:B"; "0.9:" without thumbnails).
    std::string id() const;
};

} // namespace veradon
