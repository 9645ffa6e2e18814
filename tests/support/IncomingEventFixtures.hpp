#pragma once

// Incoming duplicate events as the agent stores them: exact decisions between the new file and
// each match, and the policy's advice (the copy with more pixels is kept).

#include <string>
#include <vector>

#include "core/incoming/IncomingDirectoryGroup.hpp"
#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "VideoAssetFixtures.hpp"

namespace veradon::test {

// A file; `best` copies have more pixels and are kept.
inline VideoAsset incomingAsset(const std::string& id, const std::string& path, bool best = false) {
    return AssetBuilder(id, path).size(100).resolution(best ? 1920 : 640, best ? 1080 : 360);
}

inline IncomingDuplicateEvent incomingEvent(const std::string& id, const VideoAsset& newAsset,
                                            const std::vector<VideoAsset>& matched, double createdAt = 1000) {
    IncomingDuplicateEvent e;
    e.id = id;
    e.newAsset = newAsset;
    e.matchedAssets = matched;
    for (const auto& asset : matched) e.decisions.push_back(decision(newAsset.id, asset.id, MatchKind::exact, 1));
    const auto advice = IncomingDuplicatePolicy::recommendation(e.allAssets(), newAsset.id);
    e.recommendedKeepAssetID = advice.keepAssetID;
    e.recommendedTrashAssetIDs = advice.trashAssetIDs;
    e.createdAt = Date::fromSecondsSince1970(createdAt);
    return e;
}

} // namespace veradon::test
