#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/fingerprint/PictureBounds.hpp"

namespace veradon {

// What the perceptual frame hash yields for one frame.
struct ImageHashResult {
    // Bit i (value 2^i) is set when the i-th of the 8 × 8 lowest DCT frequencies (row-major, vertical
    // frequency first) lies above the median of those 64 coefficients.
    std::uint64_t hash = 0;
    // The 32 × 32 gray picture the hash was computed from, top row first, 0 black and 255 white.
    std::vector<std::uint8_t> grayBytes;
    // Mean and population variance of the 1,024 gray values.
    float lumaMean = 0;
    float lumaVariance = 0;
    // The 16 × 16 colour picture of the same part of the frame: BT.601 blue-difference chroma of
    // each cell, top row first, then red-difference chroma (128 is gray); empty for a gray frame.
    std::vector<std::uint8_t> colourBytes{};
    // Where the frame's picture lies inside black bars, to the pixel of the frame as decoded
    // (`ImageHasher::pictureBounds`); none for a frame too dark to tell.
    std::optional<PictureBounds> picture = std::nullopt;

    bool operator==(const ImageHashResult& other) const = default;
};

} // namespace veradon
