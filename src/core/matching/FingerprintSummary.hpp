#pragma once

#include <cstdint>
#include <vector>

#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon {

// The gray-level sum of each useful frame of a fingerprint, by position key: enough to tell two
// fingerprints apart without comparing their pictures. Two pictures differ in at least the
// difference of their sums, so a frame pair's similarity is at most 1 − |sum difference| / 2^18,
// and the score of two fingerprints is at most what those bounds give.
//
// Refers to nothing once built; immutable, may be read from several threads.
class FingerprintSummary {
public:
    explicit FingerprintSummary(const VisualFingerprint& fingerprint);

    // False only when `MatchEngine::score` of the two fingerprints certainly stays below `visual`
    // or `temporal`, or compares fewer than `minimumPairs` frame pairs.
    static bool mayReach(const FingerprintSummary& left, const FingerprintSummary& right, double visual,
                         double temporal, std::int64_t minimumPairs);

    bool operator==(const FingerprintSummary&) const = default;

private:
    friend class FingerprintSummaryIndex;

    static constexpr std::int32_t noGrayImage = -1; // compared by hash: not bounded

    // The upper bound of the similarity of two frames with these sums.
    static double pairBound(std::int32_t left, std::int32_t right);

    std::vector<std::int64_t> keys_; // ascending
    std::vector<std::int32_t> graySums_;
};

} // namespace veradon
