#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon::frames {

// The key under which sampled frames are stored and aligned, VisualFingerprintExtractor::positionKey
// (round(position × 1,000,000), halves away from zero); nothing when the product is not finite or
// does not fit 64 bits (fingerprints made by the system never hold such positions).
std::optional<std::int64_t> positionKey(double position);

struct KeyedFrame {
    std::int64_t key;
    const FrameHash* frame; // points into the fingerprint it came from
};

// The 32×32 gray picture of a frame, and the divisor of the sum of absolute differences of two.
inline constexpr std::size_t grayImageSize = 1024;
inline constexpr double grayDistanceDivisor = 262'144.0;
// A frame pair at least this similar counts as a strong pair of a score.
inline constexpr double strongFrameSimilarity = 0.96;

// The informative frames of a fingerprint, one per position key in ascending key order: of the
// frames sharing a key the one with the highest luma variance, the earliest on a tie.
std::vector<KeyedFrame> keyedUsefulFrames(const VisualFingerprint& fingerprint);

// Whether a frame carries a full gray picture (compared by pictures; otherwise by hashes).
bool hasGrayImage(const FrameHash& frame);

// The similarity of two frames, 0...1: from their gray pictures when both have one, else from the
// share of equal bits of their hashes.
double frameSimilarity(const FrameHash& left, const FrameHash& right);

} // namespace veradon::frames
