#include "core/matching/SampleFlaws.hpp"

#include <algorithm>
#include <optional>

#include "core/matching/FrameComparison.hpp"

namespace veradon {

namespace {

// The frames of both fingerprints at the position keys they share, in key order.
std::vector<std::pair<frames::KeyedFrame, frames::KeyedFrame>> sharedFrames(const VisualFingerprint& left,
                                                                           const VisualFingerprint& right) {
    const auto leftFrames = frames::keyedUsefulFrames(left);
    const auto rightFrames = frames::keyedUsefulFrames(right);
    std::vector<std::pair<frames::KeyedFrame, frames::KeyedFrame>> shared;
    std::size_t j = 0;
    for (const frames::KeyedFrame& frame : leftFrames) {
        while (j < rightFrames.size() && rightFrames[j].key < frame.key) ++j;
        if (j < rightFrames.size() && rightFrames[j].key == frame.key) shared.emplace_back(frame, rightFrames[j]);
    }
    return shared;
}

// Whether what moved from `movingBefore` to `moving`, while the other copy's picture (`still`)
// stayed put, is only something shown over the picture in that copy alone, as a logo or text that
// moves: the change is plain over a small part of the picture (at most an eighth) and stands out
// from the rest, which stays as it was (a scene that moves on changes a little nearly everywhere),
// and `moving` differs from `still` one way only, showing something `still` lacks (a scene's figure
// left behind in a frozen picture stands where the moving one is not: the two differ both ways).
// Frames without a gray picture tell nothing of this: false.
bool onlyAnOverlayMoves(const FrameHash& still, const FrameHash& movingBefore, const FrameHash& moving) {
    if (!frames::hasGrayImage(still) || !frames::hasGrayImage(movingBefore) || !frames::hasGrayImage(moving)) return false;
    constexpr int kSmallPart = static_cast<int>(frames::grayImageSize / 8);
    const frames::DifferenceSpread step = frames::differenceSpread(movingBefore, moving);
    if (step.plain == 0 || step.plain > kSmallPart || !step.standsOut()) return false;
    return !frames::foregroundDifference(still, moving).bothWays();
}

template <typename Test>
std::set<std::int64_t> keysWhere(const std::set<std::int64_t>& keys, Test test) {
    std::set<std::int64_t> kept;
    for (const std::int64_t key : keys) {
        if (test(key)) kept.insert(key);
    }
    return kept;
}

} // namespace

SampleFlaws::Comparison SampleFlaws::compare(const std::string& leftKey, const VisualFingerprint& left,
                                             const std::string& rightKey, const VisualFingerprint& right,
                                             bool sameTimes) {
    Comparison comparison;
    if (leftKey == rightKey) return comparison;
    const bool swapped = rightKey < leftKey;
    comparison.keys = swapped ? std::make_pair(rightKey, leftKey) : std::make_pair(leftKey, rightKey);
    Pair& entry = comparison.pair;
    entry.sameTimes = sameTimes;
    std::set<std::int64_t>& leftFrozen = swapped ? entry.secondFrozen : entry.firstFrozen;
    std::set<std::int64_t>& rightFrozen = swapped ? entry.firstFrozen : entry.secondFrozen;
    (swapped ? entry.secondUnreadable : entry.firstUnreadable) = left.unreadableSamples > 0;
    (swapped ? entry.firstUnreadable : entry.secondUnreadable) = right.unreadableSamples > 0;
    const auto shared = sharedFrames(left, right);
    // A copy whose tone or colours were changed all over (a tone map from HDR) is unlike the other
    // only where its pictures are, with its levels brought to the other's.
    std::optional<frames::ToneCurve> curve;
    if (sameTimes) {
        std::vector<const FrameHash*> leftFrames;
        std::vector<const FrameHash*> rightFrames;
        for (const auto& [l, r] : shared) {
            leftFrames.push_back(l.frame);
            rightFrames.push_back(r.frame);
        }
        curve = frames::toneCurve(leftFrames, rightFrames);
    }
    const auto unlikeAt = [&](const FrameHash& l, const FrameHash& r) {
        return frames::frameSimilarity(l, curve ? frames::withToneCurve(r, *curve) : r) < kUnlikeSimilarity;
    };
    // How alike each side's picture is to its own before it (1 for the first).
    std::vector<double> leftSteps(shared.size(), 1.0);
    std::vector<double> rightSteps(shared.size(), 1.0);
    for (std::size_t i = 0; i < shared.size(); ++i) {
        const auto& [l, r] = shared[i];
        if (sameTimes && unlikeAt(*l.frame, *r.frame)) {
            entry.unlikeStretch = entry.unlikeStretch || (i > 0 && entry.unlike.contains(shared[i - 1].first.key));
            entry.unlike.insert(l.key);
        }
        if (i == 0) continue;
        leftSteps[i] = frames::frameSimilarity(*shared[i - 1].first.frame, *l.frame);
        rightSteps[i] = frames::frameSimilarity(*shared[i - 1].second.frame, *r.frame);
    }
    // One side stands still where the other moves on, at two samples in a row: a stretch frozen in
    // the scene's motion, not text or a logo that came up (or went) once over a still picture, nor
    // one that moves over it in the other copy alone. A side that shows one picture at both samples
    // (one shown time) has no picture between them, as a copy at a lower frame rate has none
    // between samples closer than its frames: that picture did not stand still.
    const auto staysWhileOtherMoves = [&](bool ownIsLeft, std::size_t i, double moved) {
        const std::vector<double>& own = ownIsLeft ? leftSteps : rightSteps;
        const std::vector<double>& other = ownIsLeft ? rightSteps : leftSteps;
        if (own[i] < kStillSimilarity || other[i] >= moved) return false;
        const auto& [l, r] = shared[i];
        const FrameHash& still = ownIsLeft ? *l.frame : *r.frame;
        const FrameHash& stillBefore = ownIsLeft ? *shared[i - 1].first.frame : *shared[i - 1].second.frame;
        if (stillBefore.time == still.time) return false;
        const FrameHash& moving = ownIsLeft ? *r.frame : *l.frame;
        const FrameHash& movingBefore = ownIsLeft ? *shared[i - 1].second.frame : *shared[i - 1].first.frame;
        return !onlyAnOverlayMoves(still, movingBefore, moving);
    };
    const auto frozenAt = [&](bool ownIsLeft, std::size_t i) {
        if (!staysWhileOtherMoves(ownIsLeft, i, kMovedSimilarity)) return false;
        return (i > 1 && staysWhileOtherMoves(ownIsLeft, i - 1, kStillSimilarity)) ||
               (i + 1 < shared.size() && staysWhileOtherMoves(ownIsLeft, i + 1, kStillSimilarity));
    };
    for (std::size_t i = 1; i < shared.size(); ++i) {
        if (frozenAt(true, i)) leftFrozen.insert(shared[i].first.key);
        if (frozenAt(false, i)) rightFrozen.insert(shared[i].first.key);
    }
    return comparison;
}

void SampleFlaws::record(Comparison comparison) {
    if (comparison.keys) pairs_.insert_or_assign(std::move(*comparison.keys), std::move(comparison.pair));
}

void SampleFlaws::record(const std::string& leftKey, const VisualFingerprint& left, const std::string& rightKey,
                         const VisualFingerprint& right, bool sameTimes) {
    record(compare(leftKey, left, rightKey, right, sameTimes));
}

const SampleFlaws::Pair* SampleFlaws::pair(const std::string& a, const std::string& b) const {
    const auto found = pairs_.find(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
    return found == pairs_.end() ? nullptr : &found->second;
}

std::vector<std::pair<std::string, const SampleFlaws::Pair*>> SampleFlaws::partnersOf(
    const std::string& key, const std::set<std::string>& members) const {
    std::vector<std::pair<std::string, const Pair*>> partners;
    for (const std::string& other : members) {
        if (other == key) continue;
        if (const Pair* found = pair(key, other)) partners.emplace_back(other, found);
    }
    return partners;
}

std::optional<std::pair<const SampleFlaws::Pair*, int>> SampleFlaws::unlikeLonePartner(
    const std::string& key, const std::set<std::string>& members) const {
    const auto partners = partnersOf(key, members);
    if (partners.size() != 1 || !partners[0].second->sameTimes || !partners[0].second->unlikeStretch) return std::nullopt;
    const Pair& only = *partners[0].second;
    const bool first = key < partners[0].first;
    const bool ownUnreadable = first ? only.firstUnreadable : only.secondUnreadable;
    const bool otherUnreadable = first ? only.secondUnreadable : only.firstUnreadable;
    return std::make_pair(&only, ownUnreadable == otherUnreadable ? 0 : ownUnreadable ? 1 : -1);
}

std::int64_t SampleFlaws::disputedSamples(const std::string& key, const std::set<std::string>& members) const {
    const auto lone = unlikeLonePartner(key, members);
    if (!lone || lone->second != 0) return 0;
    return static_cast<std::int64_t>(lone->first->unlike.size());
}

std::int64_t SampleFlaws::damagedSamples(const std::string& key, const std::set<std::string>& members) const {
    const auto partners = partnersOf(key, members);
    if (partners.empty()) return 0;

    // Frozen against every partner.
    const auto frozenAgainst = [&](const std::string& other, const Pair& p) -> const std::set<std::int64_t>& {
        return key < other ? p.firstFrozen : p.secondFrozen;
    };
    std::set<std::int64_t> damaged = frozenAgainst(partners[0].first, *partners[0].second);
    for (std::size_t i = 1; i < partners.size(); ++i) {
        const auto& frozen = frozenAgainst(partners[i].first, *partners[i].second);
        damaged = keysWhere(damaged, [&](std::int64_t k) { return frozen.contains(k); });
    }

    // Unlike every partner of the same moments, where two of those partners agree: with one partner
    // alone nothing tells which of the two is broken.
    std::vector<std::pair<std::string, const Pair*>> timed;
    for (const auto& partner : partners) {
        if (partner.second->sameTimes) timed.push_back(partner);
    }
    if (const auto lone = unlikeLonePartner(key, members)) {
        // Its own flaw only where it alone could not read some of its samples.
        if (lone->second == 1) damaged.insert(lone->first->unlike.begin(), lone->first->unlike.end());
    } else if (timed.size() >= 2) {
        std::set<std::int64_t> unlike = timed[0].second->unlike;
        for (std::size_t i = 1; i < timed.size(); ++i) {
            unlike = keysWhere(unlike, [&](std::int64_t k) { return timed[i].second->unlike.contains(k); });
        }
        for (const std::int64_t k : unlike) {
            bool othersAgree = false;
            for (std::size_t a = 0; a < timed.size() && !othersAgree; ++a) {
                for (std::size_t b = a + 1; b < timed.size() && !othersAgree; ++b) {
                    const Pair* between = pair(timed[a].first, timed[b].first);
                    othersAgree = between && between->sameTimes && !between->unlike.contains(k);
                }
            }
            if (othersAgree) damaged.insert(k);
        }
    }
    return static_cast<std::int64_t>(damaged.size());
}

} // namespace veradon
