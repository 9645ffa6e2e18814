#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/matching/FingerprintSummary.hpp"

namespace veradon {

// Many fingerprint summaries, filed so that the few FingerprintSummary::mayReach could accept against
// one are found without comparing it with each of the others.
//
// mayReach passes a pair only with a share of at least `temporal` strong frame pairs among at least
// `minimumPairs` pairs, so with at least requiredStrongPairs() strong pairs. A strong pair shares a
// position key, and the gray sums of its frames lie at most strongDistance() apart (or one frame has
// no picture, which bounds nothing). So each frame is filed under its key and its sum's slot of
// strongDistance() + 1 sums: a frame's strong partners lie in its own slot or a neighbouring one, or
// among its key's frames without a picture. A summary that meets the query in fewer frames than a pass
// needs cannot pass; the others are returned, to be screened by mayReach itself.
//
// Not thread-safe; const members may be called from several threads at once.
class FingerprintSummaryIndex {
public:
    using ID = std::uint64_t;

    FingerprintSummaryIndex(double temporal, std::int64_t minimumPairs);

    // Files a summary under `id` (each id once).
    void insert(ID id, const FingerprintSummary& summary);
    // Takes back the summary filed under `id` (the same summary insert was given); nothing when none is.
    void erase(ID id, const FingerprintSummary& summary);
    // Whether a summary is filed under `id`.
    bool contains(ID id) const;
    // The ids, ascending, of every filed summary that mayReach(query, it, any visual threshold,
    // temporal, minimumPairs) may accept, and of some it does not.
    std::vector<ID> mayReach(const FingerprintSummary& query) const;
    void clear();

    // The fewest strong pairs with which a pass is possible.
    std::int64_t requiredStrongPairs() const { return requiredStrongPairs_; }
    // The largest difference of two gray sums whose frame pair is strong.
    static std::int32_t strongDistance();

private:
    struct KeyFrames {
        std::unordered_map<std::int32_t, std::vector<ID>> bySlot; // sum / (strongDistance() + 1)
        std::vector<ID> withoutPicture;
    };

    std::int64_t requiredStrongPairs_;
    std::unordered_map<std::int64_t, KeyFrames> byKey_;
    std::vector<ID> ids_; // every id, ascending, for thresholds a summary passes without strong pairs
};

} // namespace veradon
