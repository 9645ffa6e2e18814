/*
 * Works as a coarse filter in front of the pairwise screen: an inverted index from position key
 * and gray-sum slot to ids. The constructor turns the thresholds into one count, insert files an
 * id once per frame, and a query tallies how often each id turns up near its own frames, keeping
 * those that reach the count. Insert, erase and query must divide sums by the same width, or
 * entries would be missed.
 */
#include "core/matching/FingerprintSummaryIndex.hpp"

#include <algorithm>

#include "core/matching/FrameComparison.hpp"

namespace veradon {

namespace {

// The fewest strong pairs with which mayReach can pass: `strong` of `pairs` pass only when
// strong / pairs reaches `temporal` (computed as mayReach computes it), and with at least
// `minimumPairs` pairs that share is largest for pairs = max(strong, minimumPairs).
std::int64_t fewestStrongPairs(double temporal, std::int64_t minimumPairs) {
    const std::int64_t most = std::max<std::int64_t>(1, minimumPairs);
    // With temporal 0.5 and minimumPairs 5, 2 / 5 = 0.4 fails and 3 / 5 = 0.6 passes, so 3 is
    // returned; a temporal of 0 or less returns 0 at once.
    for (std::int64_t strong = 0; strong <= most; ++strong) {
        const std::int64_t pairs = std::max(strong, minimumPairs);
        const double share = pairs > 0 ? static_cast<double>(strong) / static_cast<double>(pairs) : 0.0;
        if (share >= temporal) return strong;
    }
    return most + 1; // nothing passes
}

} // namespace

FingerprintSummaryIndex::FingerprintSummaryIndex(double temporal, std::int64_t minimumPairs)
    : requiredStrongPairs_(fewestStrongPairs(temporal, minimumPairs)) {}

std::int32_t FingerprintSummaryIndex::strongDistance() { return FingerprintSummary::strongSumDistance(); }

void FingerprintSummaryIndex::insert(ID id, const FingerprintSummary& summary) {
    // Inserting at the upper bound keeps ids_ sorted, which the binary searches and the early
    // return of mayReach rely on.
    ids_.insert(std::upper_bound(ids_.begin(), ids_.end(), id), id);
    const std::int32_t width = strongDistance() + 1;
    for (std::size_t i = 0; i < summary.keys_.size(); ++i) {
        KeyFrames& frames = byKey_[summary.keys_[i]];
        const std::int32_t sum = summary.graySums_[i];
        // Kept apart because -1 / width truncates to 0 and would land among the darkest pictures.
        if (sum == FingerprintSummary::noGrayImage) {
            frames.withoutPicture.push_back(id);
        } else {
            frames.bySlot[sum / width].push_back(id);
        }
    }
}

void FingerprintSummaryIndex::erase(ID id, const FingerprintSummary& summary) {
    const auto filed = std::lower_bound(ids_.begin(), ids_.end(), id);
    // An id not filed leaves the slots untouched.
    if (filed == ids_.end() || *filed != id) return;
    ids_.erase(filed);
    const auto takeBack = [id](std::vector<ID>& ids) { std::erase(ids, id); };
    const std::int32_t width = strongDistance() + 1;
    for (std::size_t i = 0; i < summary.keys_.size(); ++i) {
        const auto found = byKey_.find(summary.keys_[i]);
        if (found == byKey_.end()) continue;
        KeyFrames& frames = found->second;
        const std::int32_t sum = summary.graySums_[i];
        if (sum == FingerprintSummary::noGrayImage) {
            takeBack(frames.withoutPicture);
        } else if (const auto slot = frames.bySlot.find(sum / width); slot != frames.bySlot.end()) {
            takeBack(slot->second);
            if (slot->second.empty()) frames.bySlot.erase(slot);
        }
        // Runs last, since erasing the entry leaves `frames` dangling.
        if (frames.bySlot.empty() && frames.withoutPicture.empty()) byKey_.erase(found);
    }
}

bool FingerprintSummaryIndex::contains(ID id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }

std::vector<FingerprintSummaryIndex::ID> FingerprintSummaryIndex::mayReach(const FingerprintSummary& query) const {
    // Summaries sharing no key with the query would never be tallied, yet can pass here.
    if (requiredStrongPairs_ <= 0) {
        return ids_;
    }
    // The frames each filed summary has that may be strong partners of the query's, one per key at
    // most (a summary has one frame per key).
    std::unordered_map<ID, std::int64_t> meetings;
    const auto meet = [&](const std::vector<ID>& ids) {
        for (const ID id : ids) ++meetings[id];
    };
    const std::int32_t width = strongDistance() + 1;
    for (std::size_t i = 0; i < query.keys_.size(); ++i) {
        const auto found = byKey_.find(query.keys_[i]);
        if (found == byKey_.end()) continue;
        const KeyFrames& frames = found->second;
        meet(frames.withoutPicture);
        const std::int32_t sum = query.graySums_[i];
        if (sum == FingerprintSummary::noGrayImage) {
            for (const auto& [slot, ids] : frames.bySlot) meet(ids);
            continue;
        }
        // Were width 100, a sum of 250 has partners from 151 to 349, in slots 1 to 3. Sums up to
        // 399 are met too, so the tally can only overcount.
        for (const std::int32_t slot : {sum / width - 1, sum / width, sum / width + 1}) {
            if (const auto near = frames.bySlot.find(slot); near != frames.bySlot.end()) meet(near->second);
        }
    }
    std::vector<ID> result;
    for (const auto& [id, count] : meetings) {
        if (count >= requiredStrongPairs_) result.push_back(id);
    }
    // The hash map yields ids in no set order.
    std::sort(result.begin(), result.end());
    return result;
}

void FingerprintSummaryIndex::clear() {
    byKey_.clear();
    ids_.clear();
}

} // namespace veradon
