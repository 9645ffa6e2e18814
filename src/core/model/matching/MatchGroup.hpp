#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/model/matching/MatchDecision.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// One set of duplicates with the keeper the policy suggests. Never stored: rebuilt from assets and
// decisions.
struct MatchGroup {
    std::string id; // the id of the group's representative asset
    std::vector<VideoAsset> assets;
    std::vector<MatchDecision> decisions;
    std::optional<std::string> suggestedKeepAssetID;
    // Two members were judged different videos, though each matches the group's representative:
    // the group needs review, and Smart Select proposes none of its copies.
    bool membersDisagree = false;

    // Why only a person who looked should decide what goes, the first that holds in this order.
    enum class ReviewReason {
        none,
        copyRanOutOfTime, // the scan ran out of time on a copy (`VideoAsset::ranOutOfTime`)
        membersDisagree,  // two members were judged different videos
        noCopyKnownSound, // nothing tells which copy is sound (`hasNoCopyKnownSound`)
        noCopyHoldsAll,   // each copy lacks something another holds (`KeeperPolicy::someCopyHoldsAll`:
                          // one is longer, another intact or with sound)
    };

    ReviewReason reviewReason() const;
    // Whether only a person who looked should decide what goes: there is a `reviewReason`.
    bool needsReview() const { return reviewReason() != ReviewReason::none; }
    // Whether nothing tells which of `assets` is sound: every one looks damaged
    // (`VideoAsset::damagedSamples`), or two of them are plainly unlike with nothing to tell which
    // is broken (`VideoAsset::disputedSamples`). No advice may then send any of them to the Trash.
    // False for no assets.
    static bool hasNoCopyKnownSound(std::span<const VideoAsset> assets);
    // The largest decision confidence (the first maximum); 0 without decisions.
    double highestConfidence() const;
    // Bytes freed if every member but the keeper were removed; saturates instead of overflowing.
    std::int64_t recoverableBytes() const;
    // Localized "%d matching videos" with the member count.
    std::string title() const;
    // Localized words on the members that are not fit to keep, one line each, in member order: a
    // copy with damaged sample pictures, a copy shorter than the longest by more than a frame or
    // two (softened where a change of pace may account for it, `KeeperPolicy::shortfalls`), a copy
    // without sound where another has sound, a copy the scan ran out of time on. Empty when every
    // member is sound.
    std::vector<std::string> keeperCautions() const;

    bool operator==(const MatchGroup&) const = default;
};

} // namespace veradon

template <>
struct std::hash<veradon::MatchGroup> {
    std::size_t operator()(const veradon::MatchGroup& g) const noexcept;
};
