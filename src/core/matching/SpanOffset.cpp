#include "core/matching/SpanOffset.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/matching/FrameComparison.hpp"

namespace veradon {

namespace {

// Offsets are looked for this share of the longer length beyond those at which one copy holds the
// other: two copies whose samples at one position lie further apart rarely look alike enough to be
// compared at all.
constexpr double searchedShare = 0.1;
// An offset is read from at least this many pairs of samples lying about that far apart.
constexpr std::size_t fewestPairs = 6;
// The pictures must be this much more alike at the offset beyond (their mean distance at most this
// share of the one within), and by at least this distance: noise and a still scene leave every
// offset about as alike as another.
constexpr double clearShare = 0.5;
constexpr double clearDistance = 0.004;

// Seconds from a video's first picture to the end of its last one.
double lengthOf(const VisualFingerprint& fingerprint) { return fingerprint.pictureLength.value_or(fingerprint.duration); }

} // namespace

bool SpanOffset::endsApart(const VisualFingerprint& left, const VisualFingerprint& right, double frame, double margin) {
    if (!left.onVideoTimeline || !right.onVideoTimeline || !(frame > 0)) return false;
    const double leftLength = lengthOf(left);
    const double rightLength = lengthOf(right);
    // A picture at `t` in `right` shows what `left` shows at `t − offset`: `right` starts that much
    // sooner in the video. One copy holds the other from an offset of 0 (both start together) to
    // the difference of the lengths (both end together).
    const double holdsFrom = std::min(0.0, rightLength - leftLength) - margin;
    const double holdsTo = std::max(0.0, rightLength - leftLength) + margin;
    const double reach = searchedShare * std::max(leftLength, rightLength);
    const double step = frame / 2;
    const double lowest = holdsFrom - reach;
    const double highest = holdsTo + reach;

    std::vector<const FrameHash*> rightFrames;
    for (const FrameHash& sample : right.frames) {
        if (frames::hasGrayImage(sample)) rightFrames.push_back(&sample);
    }
    // Per offset of `step` × the key: the sum of distances and the number of pairs lying within half
    // a frame of it.
    std::map<long, std::pair<double, std::size_t>> byOffset;
    for (const FrameHash& l : left.frames) {
        if (!frames::hasGrayImage(l)) continue;
        for (const FrameHash* r : rightFrames) {
            const double offset = r->time - l.time;
            if (offset < lowest - frame || offset > highest + frame) continue;
            const double distance = 1.0 - frames::frameSimilarity(l, *r);
            const auto first = static_cast<long>(std::ceil((offset - frame / 2) / step));
            const auto last = static_cast<long>(std::floor((offset + frame / 2) / step));
            for (long key = first; key <= last; ++key) {
                auto& [sum, count] = byOffset[key];
                sum += distance;
                ++count;
            }
        }
    }
    // The offset at which the pictures are most alike, and how alike they are at the offsets at which
    // one copy holds the other as their lengths have it (no margin: the margin is what a measured
    // offset may be off by, not what is allowed for).
    std::optional<std::pair<double, double>> best; // offset, mean distance
    std::optional<double> holding;
    for (const auto& [key, tally] : byOffset) {
        const auto& [sum, count] = tally;
        const double offset = static_cast<double>(key) * step;
        if (count < fewestPairs || offset < lowest || offset > highest) continue;
        const double mean = sum / static_cast<double>(count);
        if (!best || mean < best->second) best = std::pair(offset, mean);
        if (offset >= holdsFrom + margin - step && offset <= holdsTo - margin + step) holding = std::min(holding.value_or(mean), mean);
    }
    if (!best || !holding || (best->first >= holdsFrom && best->first <= holdsTo)) return false;
    return best->second <= clearShare * *holding && *holding - best->second >= clearDistance;
}

} // namespace veradon
