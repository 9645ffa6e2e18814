#pragma once

#include <string>
#include <vector>

#include "core/model/matching/KeeperPolicy.hpp"
#include "core/model/matching/MatchDecision.hpp"
#include "core/model/matching/MatchGroup.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "core/settings/ResultPrecision.hpp"

namespace veradon {

// Turns pair decisions into duplicate groups. Each group forms around a representative, the copy
// the keeper policy keeps; a decision adds an asset to a group, or joins two groups, only when the
// newcomer is itself a visible match of the representative, so a chain X–Y–Z does not by itself put
// X and Z together. A newcomer not matched with the representative still joins when it matches more
// than half of the group's members: a copy of the video the others copy is not left out of every
// group because the one copy it was not matched with is the one kept. Byte-identical copies (the
// same non-empty exact hash) count as one video: a copy matches the representative when its twin
// does, and the twin of a representative always matches it, so an exact group needs no more than a
// star of decisions. Decisions are applied strongest first, and again until nothing changes, so
// that a copy turned away while the representative was another copy joins once it is one it
// matches.
//
// Holds only its keeper policy: one assembler may serve any number of calls, from several threads
// at once.
class GroupAssembler {
public:
    explicit GroupAssembler(KeeperPolicy keeperPolicy);

    // The groups of at least two of the given assets, strongest first; names of one file (one
    // `FileKey`) alone make no group. The assets must have pairwise different ids (of two with one
    // id the first counts); decisions naming other ids take part in membership, but only given
    // assets are shown. Wherever several assets are weighed
    // together, or decisions are equally strong, they are taken in the order of the assets' paths
    // (ids without a given asset before the others, by id), so that the same files and decisions
    // give the same groups in any order, whatever ids the files were given. A `different` decision
    // between two members marks their group `membersDisagree`; it takes no other part.
    std::vector<MatchGroup> groups(const std::vector<VideoAsset>& assets,
                                   const std::vector<MatchDecision>& decisions) const;

    // The decisions a result of `precision` is grouped by: the ones it shows, and the `different`
    // verdicts, which mark a group whose members disagree (`MatchGroup::membersDisagree`).
    static std::vector<MatchDecision> decisionsFor(ResultPrecision precision, const std::vector<MatchDecision>& decisions);

    // Whether decision a is stronger than b: the stronger kind, then the higher confidence.
    static bool preferCertainDecision(const MatchDecision& a, const MatchDecision& b);

private:
    static int rank(MatchKind kind);

    KeeperPolicy keeperPolicy_;
};

} // namespace veradon
