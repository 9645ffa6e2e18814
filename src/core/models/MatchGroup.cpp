/*
 * Derives the figures of a match group from its decisions and assets: the best confidence, the
 * bytes freed by keeping one file, the title and a hash.
 */
#include "core/models/MatchGroup.hpp"

#include "core/models/HashCombine.hpp"
#include "core/support/Localization.hpp"
#include "platform/base/Numbers.hpp"

namespace veradon {

double MatchGroup::highestConfidence() const {
    double highest = 0;
    bool first = true;
    for (const auto& decision : decisions) {
        // The first decision is taken whatever its value, so 0 stands for "no decisions" and is
        // not a floor for the others.
        if (first || decision.confidence > highest) highest = decision.confidence;
        first = false;
    }
    return highest;
}

std::int64_t MatchGroup::recoverableBytes() const {
    // The keeper: the suggested one, else the first member of the largest size.
    const std::string* keeperID = suggestedKeepAssetID ? &*suggestedKeepAssetID : nullptr;
    if (!keeperID && !assets.empty()) {
        const VideoAsset* largest = &assets.front();
        for (const auto& asset : assets) {
            // The strict comparison keeps the earlier asset on a tie: sizes 5, 9, 9 choose the
            // second asset and leave 5 + 9 = 14 recoverable.
            if (asset.metadata.fileSize > largest->metadata.fileSize) largest = &asset;
        }
        keeperID = &largest->id;
    }
    std::int64_t total = 0;
    for (const auto& asset : assets) {
        if (keeperID && asset.id == *keeperID) continue;
        // Saturates so that very large sizes cannot overflow the signed total.
        total = numbers::saturatingAdd(total, asset.metadata.fileSize);
    }
    return total;
}

std::string MatchGroup::title() const {
    return L10n::format("%d matching videos", {static_cast<std::int64_t>(assets.size())});
}

} // namespace veradon

std::size_t std::hash<veradon::MatchGroup>::operator()(const veradon::MatchGroup& g) const noexcept {
    return veradon::hashValues(g.id, g.assets, g.decisions, g.suggestedKeepAssetID);
}
