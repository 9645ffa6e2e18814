#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon {

// Where copies of one video fail against each other at the same sample points, read from their
// verification fingerprints pair by pair: a copy whose picture stays put while the other's moves
// on, at two samples in a row (a frozen stretch, not text that came up once over a still scene, nor
// a logo or text that moves over it in the other copy alone, nor one picture shown at two samples
// closer than the copy's frames), and two copies whose pictures of the same moments are plainly
// unlike (a broken stretch in one of them). A group then blames a copy only for what it
// shows against every other member it was compared with: frozen against all of them, or unlike all
// of them where two others agree. A copy compared with one other alone, plainly unlike it over a
// stretch (two samples in a row), is blamed only when it alone has samples it could not read, which
// marks it the broken one; otherwise nothing tells which of the two is broken, neither is blamed,
// and both are disputed: only a person who looks can tell.
//
// Copies are named by any key the caller chooses (byte-identical copies may share one). A ledger
// is not thread-safe and serves one verification run; comparing two copies (compare) touches no
// ledger and may run on any thread, their notes then taken in by record in the run's order.
class SampleFlaws {
public:
    // A picture at least this similar to the one before it has not moved.
    static constexpr double kStillSimilarity = 0.995;
    // A picture less similar than this to the one before it has moved on.
    static constexpr double kMovedSimilarity = 0.985;
    // Two pictures of one moment less similar than this are plainly unlike.
    static constexpr double kUnlikeSimilarity = 0.85;

private:
    struct Pair {
        std::set<std::int64_t> firstFrozen; // position keys at which the first copy (by key order) froze
        std::set<std::int64_t> secondFrozen;
        std::set<std::int64_t> unlike;      // position keys at which the pictures are plainly unlike
        bool unlikeStretch = false;         // unlike at two shared samples in a row
        bool firstUnreadable = false;       // the first copy's fingerprint has samples it could not read
        bool secondUnreadable = false;
        bool sameTimes = false;
    };

public:
    // What two copies' fingerprints show against each other, not yet in a ledger.
    class Comparison {
    public:
        Comparison() = default;

    private:
        friend class SampleFlaws;
        std::optional<std::pair<std::string, std::string>> keys; // in ascending order; none for one copy
        Pair pair;
    };

    // What the two copies' fingerprints show against each other. `sameTimes`: their sample points
    // lie at the same moments (KeeperPolicy::sampledAtSameMoments: lengths within a frame or two, one
    // frame rate), without which only frozen stretches are noted.
    static Comparison compare(const std::string& leftKey, const VisualFingerprint& left, const std::string& rightKey,
                              const VisualFingerprint& right, bool sameTimes);
    // Notes a comparison, in place of an earlier one of the same two copies.
    void record(Comparison comparison);
    // Notes what the two copies' fingerprints show against each other: record(compare(...)).
    void record(const std::string& leftKey, const VisualFingerprint& left, const std::string& rightKey,
                const VisualFingerprint& right, bool sameTimes);

    // The sample points at which copy `key` fails against every other copy of `members` it was
    // compared with (none when it was compared with none of them).
    std::int64_t damagedSamples(const std::string& key, const std::set<std::string>& members) const;
    // The sample points at which copy `key`, compared with one other copy of `members` alone, is
    // plainly unlike it over a stretch with nothing to tell which of the two is broken (neither
    // alone has samples it could not read); 0 otherwise.
    std::int64_t disputedSamples(const std::string& key, const std::set<std::string>& members) const;

private:
    const Pair* pair(const std::string& a, const std::string& b) const;
    // The pairs of `key` with the other copies of `members` it was compared with.
    std::vector<std::pair<std::string, const Pair*>> partnersOf(const std::string& key,
                                                                const std::set<std::string>& members) const;
    // The one partner of `key` when it was compared with exactly one other member, of the same
    // moments, and the two are plainly unlike over a stretch: the pair, and whether `key` alone (1),
    // the other alone (-1) or neither or both (0) have samples they could not read.
    std::optional<std::pair<const Pair*, int>> unlikeLonePartner(const std::string& key,
                                                                 const std::set<std::string>& members) const;

    std::map<std::pair<std::string, std::string>, Pair> pairs_; // keyed by the two keys in ascending order
};

} // namespace veradon
