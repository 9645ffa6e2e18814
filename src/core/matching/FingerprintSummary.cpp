#include "core/matching/FingerprintSummary.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "core/matching/FrameComparison.hpp"

namespace veradon {

namespace {

constexpr std::size_t kSide = 32;      // the gray picture is kSide × kSide
constexpr std::size_t kBlockSide = 4;  // a block is kBlockSide × kBlockSide pixels
constexpr std::int32_t kBlockPixels = kBlockSide * kBlockSide;
static_assert(kSide * kSide == frames::grayImageSize);

// Appends the mean level of each block of a picture, row by row, rounded down.
void appendBlockMeans(const std::vector<std::uint8_t>& picture, std::vector<std::uint8_t>& means) {
    for (std::size_t top = 0; top < kSide; top += kBlockSide) {
        for (std::size_t left = 0; left < kSide; left += kBlockSide) {
            std::int32_t sum = 0;
            for (std::size_t y = top; y < top + kBlockSide; ++y) {
                for (std::size_t x = left; x < left + kBlockSide; ++x) sum += picture[y * kSide + x];
            }
            means.push_back(static_cast<std::uint8_t>(sum / kBlockPixels));
        }
    }
}

// The similarity of two pictures whose pixels differ by at least `distance` in all, at most.
double similarityBound(std::int32_t distance) {
    return std::max(0.0, 1.0 - static_cast<double>(distance) / frames::grayDistanceDivisor);
}

} // namespace

FingerprintSummary::FingerprintSummary(const VisualFingerprint& fingerprint) {
    static_assert((kSide / kBlockSide) * (kSide / kBlockSide) == kBlocks);
    const auto keyed = frames::keyedUsefulFrames(fingerprint);
    keys_.reserve(keyed.size());
    graySums_.reserve(keyed.size());
    blockMeans_.reserve(keyed.size() * kBlocks);
    for (const auto& [key, frame] : keyed) {
        keys_.push_back(key);
        if (frames::hasGrayImage(*frame)) {
            graySums_.push_back(std::accumulate(frame->grayBytes->begin(), frame->grayBytes->end(), std::int32_t{0}));
            appendBlockMeans(*frame->grayBytes, blockMeans_);
        } else {
            graySums_.push_back(noGrayImage);
            blockMeans_.insert(blockMeans_.end(), kBlocks, 0);
        }
    }
}

double FingerprintSummary::pairBound(std::int32_t left, std::int32_t right) {
    if (left == noGrayImage || right == noGrayImage) return 1.0;
    return similarityBound(std::abs(left - right));
}

double FingerprintSummary::framePairBound(std::size_t left, const FingerprintSummary& other, std::size_t right) const {
    const std::int32_t leftSum = graySums_[left];
    const std::int32_t rightSum = other.graySums_[right];
    if (leftSum == noGrayImage || rightSum == noGrayImage) return 1.0;
    // Two blocks whose means, rounded down, lie m apart have sums at least 16m − 15 apart, and the
    // pixels of two blocks differ in at least the difference of their sums.
    const std::uint8_t* a = blockMeans_.data() + left * kBlocks;
    const std::uint8_t* b = other.blockMeans_.data() + right * kBlocks;
    std::int32_t blocks = 0;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        blocks += std::max(0, kBlockPixels * std::abs(int{a[i]} - int{b[i]}) - (kBlockPixels - 1));
    }
    return similarityBound(std::max(std::abs(leftSum - rightSum), blocks));
}

template <typename Visit>
bool FingerprintSummary::forEachFramePair(const FingerprintSummary& left, const FingerprintSummary& right,
                                          Visit&& visit) {
    std::size_t l = 0;
    std::size_t r = 0;
    while (l < left.keys_.size() && r < right.keys_.size()) {
        if (left.keys_[l] < right.keys_[r]) {
            ++l;
        } else if (right.keys_[r] < left.keys_[l]) {
            ++r;
        } else {
            if (!visit(l, r)) return false;
            ++l;
            ++r;
        }
    }
    return true;
}

bool FingerprintSummary::tooFewStrongBySums(const FingerprintSummary& left, const FingerprintSummary& right,
                                            double temporal) {
    const auto most = static_cast<std::int64_t>(std::min(left.keys_.size(), right.keys_.size()));
    std::int64_t weak = 0;
    return !forEachFramePair(left, right, [&](std::size_t l, std::size_t r) {
        return pairBound(left.graySums_[l], right.graySums_[r]) >= frames::strongFrameSimilarity ||
               static_cast<double>(most - ++weak) / static_cast<double>(most) >= temporal;
    });
}

bool FingerprintSummary::mayReach(const FingerprintSummary& left, const FingerprintSummary& right, double visual,
                                  double temporal, std::int64_t minimumPairs) {
    // A pair the sums alone call weak is weak by the blocks too: most pairs of unrelated videos
    // are turned away here at a fraction of the blocks' cost.
    if (tooFewStrongBySums(left, right, temporal)) return false;
    // The same pairs in the same order as the score, each with its similarity's upper bound; the
    // sums of bounds are then never below the score's own sums.
    double sum = 0;
    std::int64_t strong = 0;
    std::int64_t pairs = 0;
    // There are never more pairs than the smaller side has keys, so with `weak` pairs below the
    // strong mark the temporal share is at most (most − weak) / most, whatever the rest brings.
    const auto most = static_cast<std::int64_t>(std::min(left.keys_.size(), right.keys_.size()));
    std::int64_t weak = 0;
    const bool walked = forEachFramePair(left, right, [&](std::size_t l, std::size_t r) {
        const double bound = left.framePairBound(l, right, r);
        sum += bound;
        if (bound >= frames::strongFrameSimilarity) {
            ++strong;
        } else if (++weak, static_cast<double>(most - weak) / static_cast<double>(most) < temporal) {
            return false;
        }
        ++pairs;
        return true;
    });
    if (!walked) return false;
    if (pairs < minimumPairs) return false;
    const double visualBound = pairs > 0 ? sum / static_cast<double>(pairs) : 0.0;
    const double temporalBound = pairs > 0 ? static_cast<double>(strong) / static_cast<double>(pairs) : 0.0;
    return visualBound >= visual && temporalBound >= temporal;
}

} // namespace veradon
