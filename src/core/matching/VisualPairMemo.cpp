/*
 * Numbers assets in recording order and uses each number as an index into two parallel vectors, so
 * an asset must be recorded before its matches or summary. Readers turn an asset into its number
 * with `numberOf`, then ask by number.
 */
#include "core/matching/VisualPairMemo.hpp"

namespace veradon {

VisualPairMemo::Number VisualPairMemo::recordAsset(const VideoAsset& asset) {
    const Number number = next_++;
    // Recording an id again replaces its entry, so `numberOf` gives the newer number.
    assets_.insert_or_assign(asset.id, Seen{number, asset.metadata, asset.fastFingerprint});
    laterMatches_.emplace_back();
    summaries_.emplace_back();
    return number;
}

void VisualPairMemo::recordMatch(Number earlier, Number later) {
    // A pair recorded twice is listed once, as only a new key is appended.
    if (matches_.insert(key(earlier, later)).second) laterMatches_.at(earlier).push_back(later);
}

void VisualPairMemo::recordSummary(Number number, std::shared_ptr<const FingerprintSummary> summary) {
    summaries_.at(number) = std::move(summary);
}

// The reference may dangle after the next `recordAsset`, which can reallocate the outer vector.
const std::vector<VisualPairMemo::Number>& VisualPairMemo::laterMatches(Number earlier) const {
    static const std::vector<Number> none;
    return earlier < laterMatches_.size() ? laterMatches_[earlier] : none;
}

std::shared_ptr<const FingerprintSummary> VisualPairMemo::summaryOf(Number number) const {
    return number < summaries_.size() ? summaries_[number] : nullptr;
}

std::optional<VisualPairMemo::Number> VisualPairMemo::numberOf(const VideoAsset& asset) const {
    const auto found = assets_.find(asset.id);
    if (found == assets_.end() || !asset.hasFastFingerprint()) return std::nullopt;
    const Seen& seen = found->second;
    if (seen.metadata != asset.metadata || seen.fingerprint != asset.fastFingerprint) return std::nullopt;
    return seen.number;
}

} // namespace veradon
