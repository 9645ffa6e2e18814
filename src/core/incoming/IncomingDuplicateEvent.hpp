#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/incoming/IncomingReviewState.hpp"
#include "core/model/matching/MatchDecision.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// One newly arrived video that duplicates library files, with the keeper recommendation made when
// it was found. Its assets carry no frame data (see `VideoAsset::resultSnapshot`): decoding drops
// any that an older version stored.
struct IncomingDuplicateEvent {
    std::string id; // 32 lower-case hex digits grouped 8-4-4-4-12, derived from the files
    VideoAsset newAsset;
    std::vector<VideoAsset> matchedAssets;
    std::vector<MatchDecision> decisions;
    std::optional<std::string> recommendedKeepAssetID;
    std::set<std::string> recommendedTrashAssetIDs; // written as a sorted list
    Date createdAt;
    IncomingReviewState reviewState = IncomingReviewState::unread;

    // The new asset, then the matched assets in their order.
    std::vector<VideoAsset> allAssets() const;

    bool operator==(const IncomingDuplicateEvent&) const = default;
};

void to_json(Json& out, const IncomingDuplicateEvent& event);
void from_json(const Json& in, IncomingDuplicateEvent& event); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::IncomingDuplicateEvent> {
    std::size_t operator()(const veradon::IncomingDuplicateEvent& e) const noexcept;
};
