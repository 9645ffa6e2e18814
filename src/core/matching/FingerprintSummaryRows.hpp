#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/matching/FingerprintSummary.hpp"

namespace veradon {

// The gray sums of many fingerprint summaries side by side, one row each in one block, so that a walk
// over pairs of them reads memory in order and turns most pairs away without walking their position
// keys: two rows of summaries sampled at the same keys are compared sum by sum, as
// FingerprintSummary::mayReach first compares them. Rows of summaries sampled at other keys, or at
// more keys than a row holds, are left to mayReach itself.
//
// Refers to nothing once built; immutable, may be read from several threads.
class FingerprintSummaryRows {
public:
    // One row per summary, in the order given; a null summary gives a row that never reaches.
    explicit FingerprintSummaryRows(const std::vector<const FingerprintSummary*>& summaries);

    // False only when FingerprintSummary::mayReach of the two rows' summaries is false for every
    // visual threshold and minimum of pairs with this `temporal`.
    bool mayReach(std::size_t left, std::size_t right, double temporal) const;
    // As FingerprintSummary::hashesMayAgree of the two rows' summaries for the least minimum of
    // pairs with this `temporal`, by their hashes and the blocks above their median alone, not the
    // ranks of their blocks: a quick pass, where a false leaves the pair to hashesMayAgree itself.
    bool hashesMayAgree(std::size_t left, std::size_t right, double temporal) const;

private:
    static constexpr std::size_t kWidth = 32;
    static constexpr std::uint32_t noSummary = 0;
    static constexpr std::uint32_t otherKeys = 1; // not held in a row: mayReach decides

    struct Row {
        std::uint32_t keys = noSummary; // which keys the summary has, numbered from 2
        std::uint32_t count = 0;        // how many
        std::array<std::int32_t, kWidth> sums{};
        std::array<std::uint64_t, kWidth> hashes{};
        std::array<std::uint64_t, kWidth> orders{};
        std::array<std::uint8_t, kWidth> ordered{};
    };

    std::vector<Row> rows_;
};

} // namespace veradon
