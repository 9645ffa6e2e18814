/*
 * Picks where to listen in a track and measures how loud the decoded bytes are.
 */
#include "platform/media/SoundCheck.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace veradon {

std::vector<SoundCheck::Stretch> SoundCheck::stretches(double length) {
    const double whole = kStretches * kStretchLength;
    // The negated comparison also catches NaN.
    if (!(length > whole) || !std::isfinite(length)) return {Stretch{0, whole}};
    std::vector<Stretch> result;
    result.reserve(kStretches);
    const double slice = length / kStretches;
    for (int i = 0; i < kStretches; ++i) {
        // For 80 s the slices are 10 s long and the stretches start at 4.5, 14.5 and so on to
        // 74.5.
        result.push_back(Stretch{slice * i + (slice - kStretchLength) / 2, kStretchLength});
    }
    return result;
}

double SoundCheck::peakOfFloatSamples(std::span<const std::byte> bytes) {
    double peak = 0;
    for (std::size_t at = 0; at + sizeof(float) <= bytes.size(); at += sizeof(float)) {
        float sample = 0;
        // Copied because the bytes may not be aligned for a float.
        std::memcpy(&sample, bytes.data() + at, sizeof sample);
        if (!std::isnan(sample)) peak = std::max(peak, std::fabs(static_cast<double>(sample)));
    }
    return peak;
}

} // namespace veradon
