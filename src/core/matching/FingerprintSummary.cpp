#include "core/matching/FingerprintSummary.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "core/matching/FrameComparison.hpp"

namespace veradon {

FingerprintSummary::FingerprintSummary(const VisualFingerprint& fingerprint) {
    const auto keyed = frames::keyedUsefulFrames(fingerprint);
    keys_.reserve(keyed.size());
    graySums_.reserve(keyed.size());
    for (const auto& [key, frame] : keyed) {
        keys_.push_back(key);
        graySums_.push_back(frames::hasGrayImage(*frame)
                                ? std::accumulate(frame->grayBytes->begin(), frame->grayBytes->end(), std::int32_t{0})
                                : noGrayImage);
    }
}

double FingerprintSummary::pairBound(std::int32_t left, std::int32_t right) {
    if (left == noGrayImage || right == noGrayImage) return 1.0;
    return std::max(0.0, 1.0 - static_cast<double>(std::abs(left - right)) / frames::grayDistanceDivisor);
}

bool FingerprintSummary::mayReach(const FingerprintSummary& left, const FingerprintSummary& right, double visual,
                                  double temporal, std::int64_t minimumPairs) {
    // The same pairs in the same order as the score, each with its similarity's upper bound; the
    // sums of bounds are then never below the score's own sums.
    double sum = 0;
    std::int64_t strong = 0;
    std::int64_t pairs = 0;
    // There are never more pairs than the smaller side has keys, so with `weak` pairs below the
    // strong mark the temporal share is at most (most − weak) / most, whatever the rest brings.
    const auto most = static_cast<std::int64_t>(std::min(left.keys_.size(), right.keys_.size()));
    std::int64_t weak = 0;
    std::size_t l = 0;
    std::size_t r = 0;
    while (l < left.keys_.size() && r < right.keys_.size()) {
        if (left.keys_[l] < right.keys_[r]) {
            ++l;
        } else if (right.keys_[r] < left.keys_[l]) {
            ++r;
        } else {
            const double bound = pairBound(left.graySums_[l], right.graySums_[r]);
            sum += bound;
            if (bound >= frames::strongFrameSimilarity) {
                ++strong;
            } else if (++weak, static_cast<double>(most - weak) / static_cast<double>(most) < temporal) {
                return false;
            }
            ++pairs;
            ++l;
            ++r;
        }
    }
    if (pairs < minimumPairs) return false;
    const double visualBound = pairs > 0 ? sum / static_cast<double>(pairs) : 0.0;
    const double temporalBound = pairs > 0 ? static_cast<double>(strong) / static_cast<double>(pairs) : 0.0;
    return visualBound >= visual && temporalBound >= temporal;
}

} // namespace veradon
