/*
 * Lists an incoming event's assets, hashes it and converts it to and from JSON. Writing and
 * reading must agree on keys and formats, so a new field needs both functions and the hash.
 * Reading reduces each asset to its result snapshot, while writing stores the assets as they are.
 */
#include "core/incoming/IncomingDuplicateEvent.hpp"

#include "core/base/HashCombine.hpp"

namespace veradon {

std::vector<VideoAsset> IncomingDuplicateEvent::allAssets() const {
    std::vector<VideoAsset> assets;
    assets.reserve(matchedAssets.size() + 1);
    assets.push_back(newAsset);
    assets.insert(assets.end(), matchedAssets.begin(), matchedAssets.end());
    return assets;
}

void to_json(Json& out, const IncomingDuplicateEvent& e) {
    out = Json::object();
    out["id"] = e.id;
    out["newAsset"] = e.newAsset;
    out["matchedAssets"] = Json(e.matchedAssets);
    out["decisions"] = Json(e.decisions);
    // The key is left out when there is no keeper, which is why reading treats it as optional.
    if (e.recommendedKeepAssetID) out["recommendedKeepAssetID"] = *e.recommendedKeepAssetID;
    // Copying from the ordered set makes the written list sorted, so equal events give the same
    // list.
    out["recommendedTrashAssetIDs"] = Json(std::vector<std::string>(e.recommendedTrashAssetIDs.begin(),
                                                                    e.recommendedTrashAssetIDs.end()));
    out["createdAt"] = json::date(e.createdAt);
    out["reviewState"] = e.reviewState;
}

void from_json(const Json& in, IncomingDuplicateEvent& e) {
    // Decodes into a local event, so a missing or malformed field throws before the caller's event
    // is touched.
    IncomingDuplicateEvent decoded;
    decoded.id = json::requireString(in, "id");
    // Frame data that older versions stored with their events is dropped as the event loads; the
    // event is written without it when it is next saved.
    decoded.newAsset = json::require(in, "newAsset").get<VideoAsset>().resultSnapshot();
    for (const auto& asset : json::requireArray(in, "matchedAssets")) {
        decoded.matchedAssets.push_back(asset.get<VideoAsset>().resultSnapshot());
    }
    for (const auto& d : json::requireArray(in, "decisions")) decoded.decisions.push_back(d.get<MatchDecision>());
    decoded.recommendedKeepAssetID = json::optionalString(in, "recommendedKeepAssetID");
    for (const auto& id : json::requireArray(in, "recommendedTrashAssetIDs")) {
        // The set drops an id that the list repeats.
        decoded.recommendedTrashAssetIDs.insert(json::asString(id));
    }
    decoded.createdAt = json::requireDate(in, "createdAt");
    decoded.reviewState = json::requireEnum<IncomingReviewState>(in, "reviewState");
    e = std::move(decoded);
}

} // namespace veradon

std::size_t std::hash<veradon::IncomingDuplicateEvent>::operator()(const veradon::IncomingDuplicateEvent& e) const noexcept {
    // Covers every field the defaulted equality compares; equal events must have equal hashes.
    return veradon::hashValues(e.id, e.newAsset, e.matchedAssets, e.decisions, e.recommendedKeepAssetID,
                               e.recommendedTrashAssetIDs, e.createdAt, e.reviewState);
}
