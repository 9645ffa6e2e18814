#include "core/model/matching/MatchGroup.hpp"

#include "core/base/HashCombine.hpp"
#include "core/base/Localization.hpp"
#include "platform/base/Numbers.hpp"

#include <string_view>

namespace veradon {

double MatchGroup::highestConfidence() const {
    double highest = 0;
    bool first = true;
    for (const auto& decision : decisions) {
        if (first || decision.confidence > highest) highest = decision.confidence;
        first = false;
    }
    return highest;
}

std::int64_t MatchGroup::recoverableBytes() const {
    // The keeper: the suggested one, else the first member of the largest size.
    const VideoAsset* largest = nullptr;
    for (const auto& asset : assets) {
        if (!largest || asset.metadata.fileSize > largest->metadata.fileSize) largest = &asset;
    }
    const std::string_view keeperID = suggestedKeepAssetID ? std::string_view(*suggestedKeepAssetID)
                                      : largest            ? std::string_view(largest->id)
                                                           : std::string_view();
    const bool hasKeeper = suggestedKeepAssetID.has_value() || largest != nullptr;
    std::int64_t total = 0;
    for (const auto& asset : assets) {
        if (hasKeeper && asset.id == keeperID) continue;
        total = numbers::saturatingAdd(total, asset.metadata.fileSize);
    }
    return total;
}

std::string MatchGroup::title() const {
    return L10n::plural("%d matching video", "%d matching videos", static_cast<std::int64_t>(assets.size()));
}

} // namespace veradon

std::size_t std::hash<veradon::MatchGroup>::operator()(const veradon::MatchGroup& g) const noexcept {
    return veradon::hashValues(g.id, g.assets, g.decisions, g.suggestedKeepAssetID);
}
