/*
 * Answers questions about one duplicate group from its members and decisions: whether a person
 * must look at it, how many bytes removal would free, and what speaks against keeping a given
 * copy. Each answer is worked out anew on every call and nothing is cached, so it follows changes
 * to the fields. Questions of completeness and length go to KeeperPolicy, which takes pointers to
 * the members, and byte counting goes to FreedBytes.
 */
#include "core/model/matching/MatchGroup.hpp"

#include "core/base/AppFormatters.hpp"
#include "core/base/HashCombine.hpp"
#include "core/base/Localization.hpp"
#include "core/model/matching/KeeperPolicy.hpp"
#include "core/model/video/FreedBytes.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace veradon {

namespace {

// The pointers refer to the caller's elements and keep their order, so results given in input
// order can be indexed like the list itself. They dangle once that list is resized or destroyed.
std::vector<const VideoAsset*> pointersTo(std::span<const VideoAsset> assets) {
    std::vector<const VideoAsset*> members;
    members.reserve(assets.size());
    for (const VideoAsset& asset : assets) members.push_back(&asset);
    return members;
}

} // namespace

// The checks run in the order of the enum and the first hit is returned, so a group with several
// problems reports just the earliest. Reordering them changes the reason that callers see.
MatchGroup::ReviewReason MatchGroup::reviewReason() const {
    if (std::any_of(assets.begin(), assets.end(), [](const VideoAsset& asset) { return asset.ranOutOfTime; }))
        return ReviewReason::copyRanOutOfTime;
    if (membersDisagree) return ReviewReason::membersDisagree;
    if (hasNoCopyKnownSound(assets)) return ReviewReason::noCopyKnownSound;
    if (!KeeperPolicy::someCopyHoldsAll(pointersTo(assets), decisions)) return ReviewReason::noCopyHoldsAll;
    return ReviewReason::none;
}

// One disputed copy is enough, whereas damage counts only when it touches all copies: damaged
// samples of 2, 0 and 3 give false, 2, 1 and 3 give true.
bool MatchGroup::hasNoCopyKnownSound(std::span<const VideoAsset> assets) {
    if (std::any_of(assets.begin(), assets.end(), [](const VideoAsset& asset) { return asset.disputedSamples > 0; }))
        return true;
    // The test for an empty list is needed because all_of is true on an empty range.
    return !assets.empty() &&
           std::all_of(assets.begin(), assets.end(), [](const VideoAsset& asset) { return asset.damagedSamples > 0; });
}

double MatchGroup::highestConfidence() const {
    double highest = 0;
    bool first = true;
    for (const auto& decision : decisions) {
        // The first confidence is taken whatever its value, so the starting 0 is returned as such
        // only when there are no decisions.
        if (first || decision.confidence > highest) highest = decision.confidence;
        first = false;
    }
    return highest;
}

std::int64_t MatchGroup::recoverableBytes() const {
    // The keeper: the suggested one, else the first member of the largest size.
    const VideoAsset* largest = nullptr;
    // Strictly greater keeps the earlier of equals: sizes 500, 700 and 700 pick the second member.
    for (const auto& asset : assets) {
        if (!largest || asset.metadata.fileSize > largest->metadata.fileSize) largest = &asset;
    }
    // The view borrows from the suggestion or from a member's id, both of which outlive this call.
    // A suggested id that matches no member leaves every member marked for removal.
    const std::string_view keeperID = suggestedKeepAssetID ? std::string_view(*suggestedKeepAssetID)
                                      : largest            ? std::string_view(largest->id)
                                                           : std::string_view();
    const bool hasKeeper = suggestedKeepAssetID.has_value() || largest != nullptr;
    // Another name of the keeper's file frees nothing.
    FreedBytes freed;
    // The keeper is passed in too, marked as staying, rather than skipped, so that the total can
    // take its file into account.
    for (const auto& asset : assets) freed.add(asset, !hasKeeper || asset.id != keeperID);
    return freed.total();
}

std::string MatchGroup::title() const {
    return L10n::plural("%d matching video", "%d matching videos", static_cast<std::int64_t>(assets.size()));
}

std::vector<std::string> MatchGroup::keeperCautions() const {
    const std::vector<const VideoAsset*> members = pointersTo(assets);
    // Measured without decisions, so a change of pace joins no lengths here. This figure decides
    // whether a copy is called shorter and by how much, while the one below just picks the
    // wording.
    const std::vector<double> lacking = KeeperPolicy::shortfalls(members);
    // A copy that a change of pace may account for is called shorter more softly.
    const std::vector<double> lackingAtOnePace = KeeperPolicy::shortfalls(members, decisions);
    const bool anyHasSound =
        std::any_of(assets.begin(), assets.end(), [](const VideoAsset& asset) { return asset.metadata.hasSound.value_or(false); });
    std::vector<std::string> cautions;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const VideoAsset& asset = assets[i];
        if (asset.damagedSamples > 0) {
            cautions.push_back(L10n::plural("%@ looks damaged: %d sample picture is broken, frozen or unreadable.",
                                            "%@ looks damaged: %d sample pictures are broken, frozen or unreadable.",
                                            asset.damagedSamples, {asset.displayName(), asset.damagedSamples}));
        }
        // With copies of 100 s and 96 s, the second lacks 4 s. If a decision finds them to be one
        // span at two paces, the other figure is 0 and the text adds that the copy may play
        // faster.
        if (lacking[i] > 0) {
            cautions.push_back(L10n::format(lackingAtOnePace[i] > 0 ? "%@ is %@ shorter than the longest copy."
                                                                    : "%@ is %@ shorter than the longest copy, or plays faster.",
                                            {asset.displayName(), AppFormatters::duration(lacking[i])}));
        }
        // An unknown sound state does not equal false, so this line is given just for copies known
        // to be silent.
        if (anyHasSound && asset.metadata.hasSound == false) {
            cautions.push_back(L10n::format("%@ has no sound, unlike another copy.", {asset.displayName()}));
        }
        // Tracks some other copy lacks: another language, a commentary, subtitles.
        const auto moreThanAnother = [&](const std::optional<std::int64_t> VideoMetadata::*tracks) {
            const std::optional<std::int64_t> own = asset.metadata.*tracks;
            // An unknown count on either side proves nothing and is passed over. The copy need not
            // be excluded from the search, as its count is never below itself.
            return own && std::any_of(assets.begin(), assets.end(), [&](const VideoAsset& other) {
                       const std::optional<std::int64_t> theirs = other.metadata.*tracks;
                       return theirs && *theirs < *own;
                   });
        };
        // The helper is true only when the copy's own count is known, so it must come first for
        // the dereference to be valid. Two tracks against one are reported, one against none is
        // not.
        if (moreThanAnother(&VideoMetadata::soundTracks) && *asset.metadata.soundTracks > 1) {
            cautions.push_back(L10n::plural("%@ has %d sound track, more than another copy.",
                                            "%@ has %d sound tracks, more than another copy.", *asset.metadata.soundTracks,
                                            {asset.displayName(), *asset.metadata.soundTracks}));
        }
        // No lower limit here: a single subtitle track is worth a line when another copy is known
        // to have none.
        if (moreThanAnother(&VideoMetadata::subtitleTracks)) {
            cautions.push_back(L10n::plural("%@ has %d subtitle track, more than another copy.",
                                            "%@ has %d subtitle tracks, more than another copy.", *asset.metadata.subtitleTracks,
                                            {asset.displayName(), *asset.metadata.subtitleTracks}));
        }
        if (asset.ranOutOfTime) {
            cautions.push_back(L10n::format("%@ could not be checked in time; scan again to check it.", {asset.displayName()}));
        }
    }
    // Gives nullptr for an id that no member bears.
    const auto named = [&](std::string_view id) {
        const auto found = std::find_if(assets.begin(), assets.end(), [&](const VideoAsset& asset) { return asset.id == id; });
        return found == assets.end() ? nullptr : &*found;
    };
    // Cautions about pairs follow all those about single members. Decisions that name an asset
    // outside the group are passed over.
    for (const MatchDecision& decision : decisions) {
        if (!decision.endsApart || decision.kind != MatchKind::same) continue;
        const VideoAsset* left = named(decision.leftAssetID);
        const VideoAsset* right = named(decision.rightAssetID);
        if (left != nullptr && right != nullptr) {
            if (right->displayName() < left->displayName()) std::swap(left, right); // in one order, however decided
            cautions.push_back(L10n::format("%@ and %@ each lack pictures at one end that the other shows.",
                                            {left->displayName(), right->displayName()}));
        }
    }
    return cautions;
}

} // namespace veradon

// Covers the same five fields as the equality, so equal groups hash alike. The cost grows with the
// number of members and decisions, as both lists are hashed in full.
std::size_t std::hash<veradon::MatchGroup>::operator()(const veradon::MatchGroup& g) const noexcept {
    return veradon::hashValues(g.id, g.assets, g.decisions, g.suggestedKeepAssetID, g.membersDisagree);
}
