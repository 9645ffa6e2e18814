#include "core/matching/VisualPairMemo.hpp"

namespace veradon {

VisualPairMemo::Number VisualPairMemo::recordAsset(const VideoAsset& asset) {
    const Number number = next_++;
    assets_.insert_or_assign(asset.id, Seen{number, asset.metadata, asset.fastFingerprint});
    return number;
}

std::optional<VisualPairMemo::Number> VisualPairMemo::numberOf(const VideoAsset& asset) const {
    const auto found = assets_.find(asset.id);
    if (found == assets_.end() || !asset.hasFastFingerprint()) return std::nullopt;
    const Seen& seen = found->second;
    if (seen.metadata != asset.metadata || seen.fingerprint != asset.fastFingerprint) return std::nullopt;
    return seen.number;
}

} // namespace veradon
