/*
 * Decides which copy of an incoming video to keep and which copies may be advised for the Trash. A
 * pairwise order picks the keeper, and a copy is advised for the Trash only after passing the
 * checks on its own state and against that keeper. Advice stored with an event is filtered again
 * whenever it is read, and events are rebuilt with fresh advice after files were trashed. The
 * folder-wide functions combine the advice of several events, so that a file one event keeps is
 * not offered by another. All functions work only on their arguments and leave them unchanged.
 */
#include "core/incoming/IncomingDuplicatePolicy.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/model/matching/KeeperPolicy.hpp"
#include "core/model/matching/MatchGroup.hpp"
#include "core/model/matching/SameVideoLinks.hpp"
#include "core/model/tags/DuplicateTag.hpp"
#include "core/model/video/RankingDate.hpp"
#include "platform/text/Text.hpp"

namespace veradon {

namespace {

// An asset without a usable date counts as the oldest, so it loses where the later date wins.
Date keeperDate(const VideoAsset& asset) { return rankingDate(asset.metadata).value_or(Date::distantPast()); }

// Protected, user-tagged and media-bundle copies never go to the Trash on advice.
bool mayBeTrashed(const VideoAsset& asset) {
    return !asset.isProtected && !DuplicateTag::holdsUserTag(asset.finderTags) && !asset.bundleContext.has_value();
}

} // namespace

// True when `a` goes before `b`. Each test decides only when the two copies differ in it and
// otherwise passes on to the next, so the order of the tests is the policy: moving the bitrate
// above the content test, for example, would let a shorter copy with a high bitrate win.
bool IncomingDuplicatePolicy::shouldPreferToKeep(const VideoAsset& a, const VideoAsset& b, std::string_view newAssetID,
                                                  std::span<const MatchDecision> decisions) {
    // Content first: a copy that holds all the other holds, and more, goes first.
    const VideoAsset* const pair[] = {&a, &b};
    const bool aHoldsB = KeeperPolicy::holdsAll(a, b, pair, decisions);
    const bool bHoldsA = KeeperPolicy::holdsAll(b, a, pair, decisions);
    // When both hold each other's content, or neither does, content settles nothing and the next
    // test follows.
    if (aHoldsB != bHoldsA) return aHoldsB;
    if (a.damagedSamples != b.damagedSamples) return a.damagedSamples < b.damagedSamples;
    const std::vector<double> lacking = KeeperPolicy::shortfalls(pair, decisions);
    // Decides only when exactly one copy lacks something; the shortfalls come in the order of
    // `pair`, so index 0 is `a`. Two copies that both lack something are not ranked by how much.
    if ((lacking[0] > 0) != (lacking[1] > 0)) return lacking[0] == 0;
    // The picture inside any black bars: bars added to a copy count for nothing.
    if (const int pictures = KeeperPolicy::comparePictures(a, b); pictures != 0) return pictures > 0;
    // An unknown bitrate counts as 0 and so loses to any known positive one.
    const double bitrateA = a.metadata.bitrate.value_or(0);
    const double bitrateB = b.metadata.bitrate.value_or(0);
    if (bitrateA != bitrateB) return bitrateA > bitrateB;
    if (a.metadata.fileSize != b.metadata.fileSize) return a.metadata.fileSize > b.metadata.fileSize;
    const bool newA = !newAssetID.empty() && a.id == newAssetID;
    const bool newB = !newAssetID.empty() && b.id == newAssetID;
    // With all measures equal, the copy that is not the new arrival wins, so the library's file
    // stays. An empty `newAssetID` switches this test off.
    if (newA != newB) return newB;
    // Testing only `a` for a hash is enough, since the comparison then requires `b` to have the
    // same one.
    if (a.hasExactHash() && a.exactHash == b.exactHash) {
        // Byte-identical copies were made from the earliest one (a copy takes a new date): a copy
        // that arrived after the library's own never goes before it. A copy without a usable date
        // is the earliest of none.
        const std::optional<Date> dateA = rankingDate(a.metadata);
        const std::optional<Date> dateB = rankingDate(b.metadata);
        if (dateA.has_value() != dateB.has_value()) return dateA.has_value();
        if (dateA && *dateA != *dateB) return *dateA < *dateB;
    } else if (const Date dateA = keeperDate(a), dateB = keeperDate(b); dateA != dateB) {
        // For copies that are not byte-identical the later date wins, the reverse of the branch
        // above.
        return dateA > dateB;
    }
    // The path is the last tie-break, which makes the result independent of the order of the
    // arguments. Equal paths give false both ways.
    return text::compareNormalized(a.url.path(), b.url.path()) < 0;
}

namespace {

// The pointers refer into the caller's assets, so those must outlive the returned list and must
// not be moved meanwhile.
std::vector<const VideoAsset*> pointersTo(std::span<const VideoAsset> assets) {
    std::vector<const VideoAsset*> all;
    all.reserve(assets.size());
    for (const VideoAsset& asset : assets) all.push_back(&asset);
    return all;
}

// The advice among `known` (the copies known to show one video): the keeper is the first of a
// stable sort of the soundest of them (`KeeperPolicy::soundestCopies`), the earliest that no later
// one goes before (lengths compare by a tolerance, which the pairwise order alone cannot rank
// transitively); every copy `mayGo` accepts other than the keeper goes, when the keeper holds all
// it holds.
template <typename MayGo>
IncomingDuplicatePolicy::Recommendation advice(std::span<const VideoAsset> assets, const std::vector<const VideoAsset*>& known,
                                               std::string_view newAssetID, std::span<const MatchDecision> decisions,
                                               MayGo mayGo) {
    IncomingDuplicatePolicy::Recommendation result;
    const VideoAsset* keeper = nullptr;
    for (const VideoAsset* asset : KeeperPolicy::soundestCopies(known, decisions)) {
        // A later copy takes over only when it is strictly preferred, so a tie leaves the earlier
        // one as keeper.
        if (keeper == nullptr || IncomingDuplicatePolicy::shouldPreferToKeep(*asset, *keeper, newAssetID, decisions))
            keeper = asset;
    }
    // Without a candidate the result stays empty: no keeper and nothing for the Trash.
    if (keeper == nullptr) return result;
    result.keepAssetID = keeper->id;
    // With every copy looking damaged, or no copy holding all the others hold, the person who looks
    // decides: nothing is advised for the Trash.
    if (MatchGroup::hasNoCopyKnownSound(assets) || KeeperPolicy::fullestCopies(known, decisions).empty()) return result;
    // Trash candidates come from all assets, not only from `known`; `mayGo` decides which of them
    // relate to the keeper closely enough.
    const std::vector<const VideoAsset*> all = pointersTo(assets);
    for (const VideoAsset& asset : assets) {
        // All conditions must hold. The content check comes last and compares with the keeper
        // alone, so a copy holding something the keeper lacks stays even when it ranks lower.
        if (asset.id != keeper->id && mayBeTrashed(asset) && mayGo(asset, *keeper) && KeeperPolicy::holdsAll(*keeper, asset, all, decisions))
            result.trashAssetIDs.insert(asset.id);
    }
    return result;
}

} // namespace

IncomingDuplicatePolicy::Recommendation IncomingDuplicatePolicy::recommendation(std::span<const VideoAsset> assets,
                                                                                std::string_view newAssetID) {
    // Without decisions every asset is taken to show the same video, so the caller must pass only
    // assets for which this is true.
    return advice(assets, pointersTo(assets), newAssetID, {}, [](const VideoAsset&, const VideoAsset&) { return true; });
}

IncomingDuplicatePolicy::Recommendation IncomingDuplicatePolicy::recommendation(std::span<const VideoAsset> assets,
                                                                                std::string_view newAssetID,
                                                                                std::span<const MatchDecision> decisions) {
    const std::vector<const VideoAsset*> all = pointersTo(assets);
    // The decisions tell which copies show the same video. The keeper is sought among the largest
    // linked sets, and only a copy linked to it may go.
    const SameVideoLinks links(all, decisions);
    return advice(assets, links.largestSets(), newAssetID, decisions,
                  [&](const VideoAsset& asset, const VideoAsset& keeper) { return links.linked(asset.id, keeper.id); });
}

IncomingDuplicatePolicy::Recommendation IncomingDuplicatePolicy::effectiveRecommendation(const IncomingDuplicateEvent& event) {
    // This list must live until the end of the function, because `byID` and `members` point into
    // it.
    const std::vector<VideoAsset> all = event.allAssets();
    std::unordered_map<std::string, const VideoAsset*> byID;
    for (const VideoAsset& asset : all) byID[asset.id] = &asset; // a later asset replaces an earlier one

    Recommendation result;
    // A stored keeper stands only while it is still among the event's assets.
    if (event.recommendedKeepAssetID && byID.contains(*event.recommendedKeepAssetID)) {
        result.keepAssetID = event.recommendedKeepAssetID;
    } else {
        // Only the keeper is taken from the fresh advice; the Trash list below still starts from
        // the stored ids, so nothing is added to what was advised when the event was made.
        result.keepAssetID = recommendation(all, event.newAsset.id, event.decisions).keepAssetID;
    }
    // Advice stored by an earlier version may give up a copy that holds more than the keeper.
    const std::vector<const VideoAsset*> members = pointersTo(all);
    const auto keeper = result.keepAssetID ? byID.find(*result.keepAssetID) : byID.end();
    for (const std::string& id : event.recommendedTrashAssetIDs) {
        // The keeper may have been chosen anew just above and be on the stored Trash list, so it
        // is taken out here.
        if (result.keepAssetID && id == *result.keepAssetID) continue;
        const auto found = byID.find(id);
        // Drops ids that no longer belong to an asset of the event, and copies whose current
        // protection, tags or bundle forbid the Trash.
        if (found == byID.end() || !mayBeTrashed(*found->second)) continue;
        if (keeper == byID.end() || KeeperPolicy::holdsAll(*keeper->second, *found->second, members, event.decisions)) result.trashAssetIDs.insert(id);
    }
    return result;
}

std::vector<VideoAsset> IncomingDuplicatePolicy::effectiveRecommendedTrashAssets(const IncomingDuplicateEvent& event) {
    const Recommendation advice = effectiveRecommendation(event);
    std::vector<VideoAsset> result;
    // Walking the assets gives the result in the event's order, the new asset first, instead of
    // the sorted order of the ids.
    for (const VideoAsset& asset : event.allAssets()) {
        if (advice.trashAssetIDs.contains(asset.id)) result.push_back(asset);
    }
    return result;
}

bool IncomingDuplicatePolicy::recommendsTrashing(const IncomingDuplicateEvent& event, const VideoAsset& asset) {
    // The whole advice is worked out again at each call; to test many assets of one event, call
    // `effectiveRecommendation` once and look them up in its result.
    return effectiveRecommendation(event).trashAssetIDs.contains(asset.id);
}

bool IncomingDuplicatePolicy::recommendsKeeping(const IncomingDuplicateEvent& event, const VideoAsset& asset) {
    const Recommendation advice = effectiveRecommendation(event);
    return advice.keepAssetID && *advice.keepAssetID == asset.id;
}

// A lower rank is a stronger match.
int IncomingDuplicatePolicy::matchRank(MatchKind kind) {
    switch (kind) {
    case MatchKind::exact: return 0;
    case MatchKind::same: return 1;
    case MatchKind::probable: return 2;
    case MatchKind::different: return 3;
    }
    // Reached only by a value outside the enumeration, which then ranks as the weakest.
    return 3;
}

std::optional<MatchDecision> IncomingDuplicatePolicy::strongestDecision(const IncomingDuplicateEvent& event) {
    const MatchDecision* best = nullptr;
    for (const MatchDecision& decision : event.decisions) {
        if (best == nullptr) {
            // The kind outweighs the confidence: an exact match at 0.5 replaces a same match at
            // 0.9. Confidence counts only within one kind, and on a full tie the earlier decision
            // stays.
            best = &decision;
        } else if (decision.kind == best->kind ? decision.confidence > best->confidence
                                               : matchRank(decision.kind) < matchRank(best->kind)) {
            best = &decision;
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

std::optional<IncomingDuplicateEvent> IncomingDuplicatePolicy::reconciledAfterTrashing(const IncomingDuplicateEvent& event,
                                                                                       const std::set<std::string>& assetIDs) {
    // Without its new file the event has no subject left, so it ends; the same holds below when no
    // matched file remains.
    if (assetIDs.contains(event.newAsset.id)) return std::nullopt;
    std::vector<VideoAsset> remaining;
    for (const VideoAsset& asset : event.matchedAssets) {
        if (!assetIDs.contains(asset.id)) remaining.push_back(asset);
    }
    if (remaining.empty()) return std::nullopt;

    // Decisions are kept only when both their assets remain. With matches A and B and A trashed,
    // the decision between the new file and A is dropped and the one with B stays.
    std::set<std::string> liveIDs = {event.newAsset.id};
    for (const VideoAsset& asset : remaining) liveIDs.insert(asset.id);
    std::vector<VideoAsset> live = {event.newAsset};
    live.insert(live.end(), remaining.begin(), remaining.end());
    IncomingDuplicateEvent result = event;
    result.matchedAssets = std::move(remaining);
    result.decisions.clear();
    for (const MatchDecision& decision : event.decisions) {
        if (liveIDs.contains(decision.leftAssetID) && liveIDs.contains(decision.rightAssetID)) result.decisions.push_back(decision);
    }
    // The stored advice may name trashed files, so keeper and Trash list are worked out anew from
    // the remaining assets and decisions. `live` starts with the new asset, as `allAssets` does.
    Recommendation advice = recommendation(live, event.newAsset.id, result.decisions);
    result.recommendedKeepAssetID = std::move(advice.keepAssetID);
    result.recommendedTrashAssetIDs = std::move(advice.trashAssetIDs);
    // The rest of the event, such as its id and creation date, comes unchanged from the copy.
    result.reviewState = IncomingReviewState::reviewed;
    return result;
}

std::vector<VideoAsset> IncomingDuplicatePolicy::recommendedNewTrashAssets(const IncomingDirectoryGroup& group) {
    std::vector<Recommendation> advice;
    advice.reserve(group.events.size());
    // The kept ids of all events are gathered before any file is chosen, because a later event may
    // keep a file that an earlier one gives up. If event 1 advises trashing X and event 2 keeps X,
    // X is not offered.
    std::set<std::string> keptIDs;
    for (const IncomingDuplicateEvent& event : group.events) {
        advice.push_back(effectiveRecommendation(event));
        if (advice.back().keepAssetID) keptIDs.insert(*advice.back().keepAssetID);
    }
    std::vector<VideoAsset> result;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < group.events.size(); ++i) {
        const VideoAsset& newAsset = group.events[i].newAsset;
        if (!advice[i].trashAssetIDs.contains(newAsset.id) || keptIDs.contains(newAsset.id)) continue;
        // A file that is the new asset of several events is listed once, at its first event.
        if (taken.insert(newAsset.id).second) result.push_back(newAsset);
    }
    return result;
}

std::set<std::string> IncomingDuplicatePolicy::recommendedNewTrashEventIDs(const IncomingDirectoryGroup& group) {
    std::set<std::string> trashIDs;
    for (const VideoAsset& asset : recommendedNewTrashAssets(group)) trashIDs.insert(asset.id);
    std::set<std::string> result;
    for (const IncomingDuplicateEvent& event : group.events) {
        // Matching by the asset's id brings back every event with that new file: two events for
        // the same file give one asset above, but both event ids here.
        if (trashIDs.contains(event.newAsset.id)) result.insert(event.id);
    }
    return result;
}

} // namespace veradon
