#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/incoming/IncomingDirectoryGroup.hpp"
#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/model/matching/MatchDecision.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// Which copy of a newly arrived duplicate to keep and which copies may go to the Trash, and how
// that stored advice reads now that files may have changed or gone: the keeper order, an event's
// effective advice, its strongest decision, its reconciliation after files were trashed, and the
// advice for the new files of one folder. One fixed order decides (no user strategy).
//
// Pure functions of the records handed in; any thread may call them.
class IncomingDuplicatePolicy {
public:
    struct Recommendation {
        std::optional<std::string> keepAssetID; // absent only when there were no assets
        std::set<std::string> trashAssetIDs;

        bool operator==(const Recommendation&) const = default;
    };

    // The keeper is first in the keeper order among `KeeperPolicy::soundestCopies`; every other copy
    // that the keeper holds all of (`KeeperPolicy::holdsAll`) and that is not protected, tagged by
    // the user (the program's own duplicate tag does not count) or inside a media bundle may go.
    // `newAssetID` names the newly arrived copy among `assets` (empty: none of them). When every
    // copy looks damaged (`MatchGroup::hasNoCopyKnownSound`), or no copy holds all the others hold
    // (`KeeperPolicy::fullestCopies`), none may go: the Trash set is empty and the event waits for
    // the user's review. The copies are taken as known copies of one video.
    static Recommendation recommendation(std::span<const VideoAsset> assets, std::string_view newAssetID = {});
    // As above, with the decisions among the copies: the keeper is chosen among the copies the others
    // are known copies of (`KeeperPolicy::keeperPool`), and only copies that exact or same-video
    // decisions join to it (`SameVideoLinks`) may go. A look-alike that only probable decisions tie
    // to the others is neither kept over them nor sent to the Trash.
    static Recommendation recommendation(std::span<const VideoAsset> assets, std::string_view newAssetID,
                                         std::span<const MatchDecision> decisions);
    // Keeper order: a copy that holds all the other holds (`KeeperPolicy::holdsAll`: its span of
    // pictures, its sound, its intact samples) where the other does not hold all it holds; then
    // fewer damaged sample points, a complete copy before one whose pictures are shorter by more
    // than the lengths can be told apart by (`KeeperPolicy::shortfalls`), more pixels, higher bit
    // rate, larger file, a library copy before the new arrival,
    // later date (of byte-identical copies: earlier date), then the smaller path. The library copy
    // goes first because a copy arrives with a new modification time: without that rule an exact
    // copy would always outrank its original, and for the same reason the earliest of byte-identical
    // copies is the one the others were copied from (an earlier download of a library file does not
    // outrank the library's copy). Dates are `rankingDate`s: one later than now counts as none.
    // Lengths are judged under `decisions` (those between `a` and `b` tell a change of pace).
    static bool shouldPreferToKeep(const VideoAsset& a, const VideoAsset& b, std::string_view newAssetID = {},
                                   std::span<const MatchDecision> decisions = {});

    // The advice valid now: the stored keeper while it is still among the event's assets, else the
    // policy's; the stored Trash ids that are still there, not the keeper, not protected, tagged or
    // in a bundle, and held all of by the keeper (`KeeperPolicy::holdsAll`). The Trash set only ever
    // shrinks from what was stored.
    static Recommendation effectiveRecommendation(const IncomingDuplicateEvent& event);
    // The event's assets (new asset first) whose ids are in the effective Trash set.
    static std::vector<VideoAsset> effectiveRecommendedTrashAssets(const IncomingDuplicateEvent& event);
    static bool recommendsTrashing(const IncomingDuplicateEvent& event, const VideoAsset& asset);
    static bool recommendsKeeping(const IncomingDuplicateEvent& event, const VideoAsset& asset);

    // Rank of a match kind in the review, lower is stronger: exact 0, same 1, probable 2, different 3.
    static int matchRank(MatchKind kind);
    // The strongest kind, then the highest confidence, then the earliest stored decision.
    static std::optional<MatchDecision> strongestDecision(const IncomingDuplicateEvent& event);

    // The event after the given assets went to the Trash: nothing when the new file or every
    // matched file is gone; otherwise the remaining files with fresh advice, marked reviewed.
    static std::optional<IncomingDuplicateEvent> reconciledAfterTrashing(const IncomingDuplicateEvent& event,
                                                                         const std::set<std::string>& assetIDs);

    // The new files of a folder that may go to the Trash: recommended for the Trash by their event
    // and kept by no event of the folder; each file once, in event order.
    static std::vector<VideoAsset> recommendedNewTrashAssets(const IncomingDirectoryGroup& group);
    // The events whose new file is among `recommendedNewTrashAssets`.
    static std::set<std::string> recommendedNewTrashEventIDs(const IncomingDirectoryGroup& group);
};

} // namespace veradon
