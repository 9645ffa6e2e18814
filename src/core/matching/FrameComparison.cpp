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
// A pixel departs noticeably from its still picture beyond this many gray levels: well above the
// noise and compression error left in a 32×32 picture, well below an object that moves.
constexpr int departureLevel = 16;
// Departures that differ by no more than this in all are a few stray pixels, not a moving object.
constexpr int strayDifference = 4 * departureLevel;
// The level of noise a departure is padded with: about what noise and compression leave of a still
// picture in a 32×32 picture, far below the departure of something that moves.
constexpr std::int64_t noiseLevel = 4;
// Departures agree from this correlation on. Copies mostly reach 0.7 and more, even after heavy
// compression has washed out thin moving text; what differs in different videos lies elsewhere and
// correlates near 0, and only now and then reaches 0.5 where both show lines of text.
constexpr double agreeingCorrelation = 0.5;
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

GrayPicture stillPicture(const std::vector<const FrameHash*>& frames) {
    GrayPicture still{};
    if (frames.empty()) return still;
    // The level of rank `rank` (from 0) of each pixel, found by counting in two passes over the
    // frames: first the high four bits of that level, then its low four bits among the levels that
    // share them. Exact, and much cheaper than selecting among the levels of each pixel one by one.
    const std::size_t rank = (frames.size() - 1) / 2;
    std::vector<std::array<std::uint32_t, 16>> counts(grayImageSize);
    std::vector<std::size_t> below(grayImageSize); // levels of the pixel in lower sixteenths
    // Of the counts of a pixel, starting with `seen` levels below them: the index whose levels hold
    // the rank, and how many levels lie below it.
    const auto select = [rank](const std::array<std::uint32_t, 16>& count, std::size_t seen) {
        std::size_t index = 0;
        while (seen + count[index] <= rank) seen += count[index++];
        return std::pair{index, seen};
    };
    for (const FrameHash* frame : frames) {
        const std::uint8_t* levels = frame->grayBytes->data();
        for (std::size_t i = 0; i < grayImageSize; ++i) ++counts[i][levels[i] >> 4];
    }
    for (std::size_t i = 0; i < grayImageSize; ++i) {
        const auto [high, seen] = select(counts[i], 0);
        still[i] = static_cast<std::uint8_t>(high << 4);
        below[i] = seen;
        counts[i].fill(0);
    }
    for (const FrameHash* frame : frames) {
        const std::uint8_t* levels = frame->grayBytes->data();
        for (std::size_t i = 0; i < grayImageSize; ++i) {
            if ((levels[i] & 0xF0) == still[i]) ++counts[i][levels[i] & 0x0F];
        }
    }
    for (std::size_t i = 0; i < grayImageSize; ++i) {
        still[i] = static_cast<std::uint8_t>(still[i] | select(counts[i], below[i]).first);
    }
    return still;
}

bool movingPartsAgree(const FrameHash& left, const GrayPicture& leftStill, const FrameHash& right,
                      const GrayPicture& rightStill) {
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    // Over the pixels where either frame departs noticeably from its still picture.
    std::int64_t pixels = 0;
    std::int64_t product = 0;
    std::int64_t leftSquares = 0;
    std::int64_t rightSquares = 0;
    std::int64_t difference = 0;
    for (std::size_t i = 0; i < grayImageSize; ++i) {
        const int l = int{a[i]} - int{leftStill[i]};
        const int r = int{b[i]} - int{rightStill[i]};
        if (std::abs(l) <= departureLevel && std::abs(r) <= departureLevel) continue;
        ++pixels;
        product += l * r;
        leftSquares += l * l;
        rightSquares += r * r;
        difference += std::abs(l - r);
    }
    if (difference <= strayDifference) return true;
    // The correlation of the two departures, each padded with noise so that a frame that merely
    // shows its still picture (noise alone) does not correlate by chance with one that departs.
    // Nearly free of scale: a copy whose moving details lost contrast still agrees.
    const double padding = static_cast<double>(pixels * noiseLevel * noiseLevel);
    const double scale = std::sqrt((static_cast<double>(leftSquares) + padding) *
                                   (static_cast<double>(rightSquares) + padding));
    return static_cast<double>(product) >= agreeingCorrelation * scale;
}

} // namespace veradon::frames
