/*
 * Copies fingerprint summaries into fixed-width rows and screens pairs of them by row index. The
 * constructor gives equal key lists one number, and both tests look at that number first: a
 * missing summary fails, keys that differ or did not fit pass undecided, and only rows with the
 * same held keys are compared position by position. One test counts gray sums too far apart, the
 * other agreeing hashes, and each weighs its count against `temporal`.
 */
#include "core/matching/FingerprintSummaryRows.hpp"

#include <cstdlib>
#include <map>

namespace veradon {

FingerprintSummaryRows::FingerprintSummaryRows(const std::vector<const FingerprintSummary*>& summaries) {
    std::map<std::vector<std::int64_t>, std::uint32_t> numberOfKeys;
    rows_.resize(summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const FingerprintSummary* summary = summaries[i];
        if (!summary) continue;
        Row& row = rows_[i];
        if (summary->keys_.size() > kWidth) {
            row.keys = otherKeys;
            continue;
        }
        // The first distinct key list gets 2, the next 3; a list met before keeps its number, as
        // try_emplace leaves an existing entry alone.
        row.keys = numberOfKeys.try_emplace(summary->keys_, static_cast<std::uint32_t>(numberOfKeys.size() + 2)).first->second;
        row.count = static_cast<std::uint32_t>(summary->keys_.size());
        // Sums past the count stand for frames without a picture, which are never weak.
        row.sums.fill(FingerprintSummary::noGrayImage);
        // Only keys_ was checked against kWidth, so none of these four lists may be longer than
        // that.
        for (std::size_t k = 0; k < summary->graySums_.size(); ++k) row.sums[k] = summary->graySums_[k];
        for (std::size_t k = 0; k < summary->hashes_.size(); ++k) row.hashes[k] = summary->hashes_[k];
        for (std::size_t k = 0; k < summary->orders_.size(); ++k) row.orders[k] = summary->orders_[k];
        for (std::size_t k = 0; k < summary->ordered_.size(); ++k) row.ordered[k] = summary->ordered_[k];
    }
}

bool FingerprintSummaryRows::mayReach(std::size_t left, std::size_t right, double temporal) const {
    const Row& a = rows_[left];
    const Row& b = rows_[right];
    if (a.keys == noSummary || b.keys == noSummary) return false;
    // Two rows marked otherKeys may still have different keys, so their equal numbers prove
    // nothing.
    if (a.keys != b.keys || a.keys == otherKeys) return true;
    // As FingerprintSummary::tooFewStrongBySums, over the whole width.
    const std::int32_t strongDistance = FingerprintSummary::strongSumDistance();
    static_assert(FingerprintSummary::noGrayImage < 0, "sums of pictures are never negative");
    std::int32_t weak = 0;
    for (std::size_t k = 0; k < kWidth; ++k) { // without branches, lane by lane
        const std::int32_t l = a.sums[k];
        const std::int32_t r = b.sums[k];
        weak += static_cast<std::int32_t>((l >= 0) & (r >= 0) & (std::abs(l - r) > strongDistance));
    }
    const auto most = static_cast<std::int64_t>(a.count);
    // With 10 keys and 3 weak, 0.7 remains: enough for a `temporal` of 0.6, not for 0.8. The test
    // for 0 also keeps an empty row from dividing by zero.
    return weak == 0 || static_cast<double>(most - weak) / static_cast<double>(most) >= temporal;
}

bool FingerprintSummaryRows::hashesMayAgree(std::size_t left, std::size_t right, double temporal) const {
    const Row& a = rows_[left];
    const Row& b = rows_[right];
    if (a.keys == noSummary || b.keys == noSummary) return false;
    if (a.keys != b.keys || a.keys == otherKeys) return true;
    std::int64_t agreeing = 0;
    std::int64_t counted = 0; // the pairs that say something
    for (std::size_t k = 0; k < a.count; ++k) {
        const bool agree = FingerprintSummary::ordersAgree(a.hashes[k], a.orders[k], a.ordered[k] != 0, b.hashes[k],
                                                           b.orders[k], b.ordered[k] != 0);
        agreeing += agree ? 1 : 0;
        const bool aFlat = a.sums[k] != FingerprintSummary::noGrayImage && a.ordered[k] == 0;
        const bool bFlat = b.sums[k] != FingerprintSummary::noGrayImage && b.ordered[k] == 0;
        // An agreeing pair counts even if it says nothing, so `agreeing` never exceeds `counted`.
        counted += agree || !FingerprintSummary::saysNothing(a.hashes[k], aFlat, b.hashes[k], bFlat) ? 1 : 0;
    }
    // With 6 pairs counted and a `temporal` of 0.5, 3 must agree.
    return counted > 0 && static_cast<double>(agreeing) >= temporal * static_cast<double>(counted);
}

} // namespace veradon
