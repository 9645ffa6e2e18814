#pragma once

#include <cstdint>
#include <string>

#include "core/model/fingerprint/ColourBytes.hpp"
#include "core/model/fingerprint/GrayBytes.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// One frame sampled from a video: a 64-bit perceptual hash, brightness statistics, the 32 by 32
// gray picture it was computed from and, from frames sampled since colour was kept, a 16 by 16
// colour picture (ImageHashResult::colourBytes).
struct FrameHash {
    static constexpr std::size_t kGrayByteCount = 1024;
    static constexpr std::size_t kColourByteCount = 512;

    double position = 0;       // fraction of the duration at which the frame was requested
    double time = 0;           // seconds of the frame actually decoded
    std::uint64_t hash = 0;
    float lumaMean = 0;        // 0 to 255
    float lumaVariance = 0;    // population variance of the gray levels
    GrayBytes grayBytes{};     // shared between copies of the frame
    ColourBytes colourBytes{}; // chroma, blue differences then red; shared as grayBytes, or made on first read

    // "<trunc(position * 10000)>-<hash>", e.g. "2700-42".
    std::string id() const;
    // lumaVariance >= 18 and 5 < lumaMean < 250.
    bool isInformative() const;
    // grayBytes present with exactly 1024 bytes.
    bool hasGrayBytes() const;
    // colourBytes present with exactly 512 bytes (makes a stored picture).
    bool hasColourBytes() const;

    bool operator==(const FrameHash&) const = default;
};

void to_json(Json& out, const FrameHash& frame);
void from_json(const Json& in, FrameHash& frame); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::FrameHash> {
    std::size_t operator()(const veradon::FrameHash& f) const noexcept;
};
