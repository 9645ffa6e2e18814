#include "core/matching/FrameComparison.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "core/media/VisualFingerprintExtractor.hpp"

namespace veradon::frames {

namespace {
// From here on a key is refused: position × 1,000,000 reaches 9e18, just below 2^63.
constexpr double largestPosition = 9.0e12;
constexpr double hashWidth = 64.0;
} // namespace

std::optional<std::int64_t> positionKey(double position) {
    if (!std::isfinite(position) || std::fabs(position) >= largestPosition) return std::nullopt;
    return VisualFingerprintExtractor::positionKey(position);
}

std::vector<KeyedFrame> keyedUsefulFrames(const VisualFingerprint& fingerprint) {
    std::vector<KeyedFrame> keyed;
    keyed.reserve(fingerprint.frames.size());
    for (const auto& frame : fingerprint.frames) {
        if (!frame.isInformative()) continue;
        if (const auto key = positionKey(frame.position)) keyed.push_back({*key, &frame});
    }
    // Stable, so the frames of one key stay in list order. Fingerprints come in schedule order,
    // so there is mostly nothing to sort.
    const auto byKey = [](const KeyedFrame& a, const KeyedFrame& b) { return a.key < b.key; };
    if (!std::is_sorted(keyed.begin(), keyed.end(), byKey)) std::stable_sort(keyed.begin(), keyed.end(), byKey);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (kept > 0 && keyed[kept - 1].key == keyed[i].key) {
            if (keyed[i].frame->lumaVariance > keyed[kept - 1].frame->lumaVariance) keyed[kept - 1] = keyed[i];
        } else {
            keyed[kept++] = keyed[i];
        }
    }
    keyed.resize(kept);
    return keyed;
}

bool hasGrayImage(const FrameHash& frame) { return frame.grayBytes && frame.grayBytes->size() == grayImageSize; }

double frameSimilarity(const FrameHash& left, const FrameHash& right) {
    if (hasGrayImage(left) && hasGrayImage(right)) {
        const std::uint8_t* a = left.grayBytes->data();
        const std::uint8_t* b = right.grayBytes->data();
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < grayImageSize; ++i)
            sum += static_cast<std::uint32_t>(std::abs(int{a[i]} - int{b[i]}));
        return std::max(0.0, 1.0 - static_cast<double>(sum) / grayDistanceDivisor);
    }
    return 1.0 - static_cast<double>(std::popcount(left.hash ^ right.hash)) / hashWidth;
}

} // namespace veradon::frames
