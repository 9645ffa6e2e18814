#include "core/matching/SpanOffset.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/matching/FrameComparison.hpp"
#include "core/matching/RobustSpread.hpp"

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
// Where samples lie too far apart for pairs at other offsets, each sample's offset is read between
// its neighbours: from this many samples whose pictures change over a sample's distance, of which
// this share must lie beyond the offsets at which one copy holds the other, on one side.
constexpr std::size_t fewestMovingSamples = 12;
constexpr double mostSamplesShare = 0.75;

// Seconds from a video's first picture to the end of its last one.
double lengthOf(const VisualFingerprint& fingerprint) { return fingerprint.pictureLength.value_or(fingerprint.duration); }

double distance(const FrameHash& a, const FrameHash& b) { return 1.0 - frames::frameSimilarity(a, b); }

// Whether pictures a mean distance `nearer` apart at one offset are plainly more alike than at
// another where they lie `farther` apart (clearShare, clearDistance).
bool plainlyNearer(double nearer, double farther) { return nearer <= clearShare * farther && farther - nearer >= clearDistance; }

// The offsets, in seconds of `right`'s time less `left`'s for one picture, at which one copy holds
// the other: from `from` (where the copy that starts sooner also ends sooner by the difference of the
// lengths) to `to`, give or take `margin`.
struct Holding {
    double from = 0;
    double to = 0;
    double margin = 0;

    bool within(double offset) const { return offset >= from - margin && offset <= to + margin; }
};

// The samples of `fingerprint` that carry a gray picture, in position order.
std::vector<const FrameHash*> withPictures(const VisualFingerprint& fingerprint) {
    std::vector<const FrameHash*> frames;
    for (const FrameHash& sample : fingerprint.frames) {
        if (frames::hasGrayImage(sample)) frames.push_back(&sample);
    }
    std::stable_sort(frames.begin(), frames.end(), [](const FrameHash* a, const FrameHash* b) { return a->position < b->position; });
    return frames;
}

// How far each sample of `samples` lies from the most alike of `other`'s samples shown at an offset
// at which one copy holds the other as their lengths have it (`sign` 1 where `other` is the right
// copy, −1 where it is the left), give or take a frame; none where no sample of `other` lies there.
std::vector<std::optional<double>> distancesWhereHeld(const std::vector<const FrameHash*>& samples,
                                                      const std::vector<const FrameHash*>& other, const Holding& holding,
                                                      double sign, double frame) {
    std::vector<std::optional<double>> held(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        for (const FrameHash* partner : other) {
            const double offset = sign * (partner->time - samples[i]->time);
            if (offset < holding.from - frame || offset > holding.to + frame) continue;
            held[i] = std::min(held[i].value_or(1.0), distance(*samples[i], *partner));
        }
    }
    return held;
}

// Every pair of samples, one of each copy, whose times lie up to `reach` beyond the holding offsets
// counts in the offset bins it falls in (half a frame apart, each taking the pairs within half a
// frame of it), beside how far its two samples lie from the other copy where it holds them. True
// where, at an offset beyond the holding ones, the pictures of the pairs are plainly more alike than
// the same samples are where held; false where they are not and bins just beyond the holding offsets
// on either side gather enough pairs; none where the samples lie too far apart in time to tell. Each
// bin is set against its own samples: which samples gather at an offset depends on their times, and
// a starved copy's noise falls as its coding refines a picture, so pairs over its later pictures
// are more alike at any offset than all pairs are at none.
std::optional<bool> binnedVerdict(const std::vector<const FrameHash*>& left, const std::vector<const FrameHash*>& right,
                                  const Holding& holding, double reach, double frame) {
    const double step = frame / 2;
    const double lowest = holding.from - holding.margin - reach;
    const double highest = holding.to + holding.margin + reach;
    const std::vector<std::optional<double>> leftHeld = distancesWhereHeld(left, right, holding, 1, frame);
    const std::vector<std::optional<double>> rightHeld = distancesWhereHeld(right, left, holding, -1, frame);
    struct Tally {
        double apart = 0; // the sum of the pairs' distances
        double held = 0;  // the sum of their samples' distances where held
        std::size_t count = 0;
    };
    std::map<std::int64_t, Tally> byOffset;
    for (std::size_t i = 0; i < left.size(); ++i) {
        for (std::size_t j = 0; j < right.size(); ++j) {
            const double offset = right[j]->time - left[i]->time;
            if (offset < lowest - frame || offset > highest + frame) continue;
            if (!leftHeld[i] && !rightHeld[j]) continue;
            // Each sample's likeness where held shows its own noise at its own moment (a starved
            // copy's pictures refine as it goes on): the pair is set against the nearer of the two.
            const double held = std::min(leftHeld[i].value_or(1.0), rightHeld[j].value_or(1.0));
            const double apart = distance(*left[i], *right[j]);
            const auto first = static_cast<std::int64_t>(std::ceil((offset - frame / 2) / step));
            const auto last = static_cast<std::int64_t>(std::floor((offset + frame / 2) / step));
            for (std::int64_t key = first; key <= last; ++key) {
                Tally& tally = byOffset[key];
                tally.apart += apart;
                tally.held += held;
                ++tally.count;
            }
        }
    }
    bool seesPast = false;   // pairs lie just past the holding offsets: up to two frames beyond
    bool seesBefore = false; // and just before them
    for (const auto& [key, tally] : byOffset) {
        const double offset = static_cast<double>(key) * step;
        if (tally.count < fewestPairs || offset < lowest || offset > highest) continue;
        seesPast = seesPast || (offset > holding.to + holding.margin && offset <= holding.to + holding.margin + 2 * frame);
        seesBefore = seesBefore || (offset < holding.from - holding.margin && offset >= holding.from - holding.margin - 2 * frame);
        const double count = static_cast<double>(tally.count);
        if (!holding.within(offset) && plainlyNearer(tally.apart / count, tally.held / count)) return true;
    }
    return seesPast && seesBefore ? std::optional(false) : std::nullopt;
}

// Where the picture of a sample of one copy is shown in the other, read from its distances to the
// other's samples at `times` (before, at and after its position, ascending): the offset, how far
// apart the two pictures are there, and how far apart they are at the sample's own position.
struct Interpolated {
    double offset = 0;
    double floor = 0;
    double atPosition = 0;
};

// Over a short time in a picture that changes steadily, the distance between two pictures grows with
// the time from where they are most alike, alike on either side: three distances give where that is
// and how alike they are there. None where the distances do not fall and rise so (a cut, a still
// scene), the place lies past a neighbour, or the distance grows by less than clearDistance over a
// sample's time.
std::optional<Interpolated> interpolated(const std::array<double, 3>& times, const std::array<double, 3>& distances) {
    const double before = times[1] - times[0];
    const double after = times[2] - times[1];
    if (!(before > 0) || !(after > 0)) return std::nullopt;
    const double falling = (distances[1] - distances[0]) / before; // the slope toward the middle sample
    const double rising = (distances[2] - distances[1]) / after;
    // The steeper side lies wholly on one arm of the V: its slope is the V's.
    const bool pastTheMiddle = -falling >= rising;
    const double slope = pastTheMiddle ? -falling : rising;
    if (!(slope > 0) || slope * std::min(before, after) < clearDistance) return std::nullopt;
    // Past the middle sample by d, the distance rises from it by slope × (after − 2d) to the next;
    // before it by d, it falls to it from the one before by slope × (before − 2d).
    const double offset = pastTheMiddle ? times[1] + (after - rising / slope * after) / 2
                                        : times[1] - (before + falling / slope * before) / 2;
    if (offset < times[0] || offset > times[2]) return std::nullopt;
    return Interpolated{offset, distances[1] - slope * std::fabs(offset - times[1]), distances[1]};
}

// Each sample of `left` beside the sample of `right` at its position and that one's neighbours:
// where its picture is shown in `right` (interpolated). Each copy lacks an end where the median of
// those offsets lies beyond the holding offsets and most of them lie beyond those the lengths allow,
// on the same side, and the pictures are plainly more alike there than at their own positions (as
// the bins ask): a copy starved of bits lags behind motion by a few frames, and is no more like the
// other copy a few frames on than at its own moment.
bool interpolatedVerdict(const std::vector<const FrameHash*>& left, const std::vector<const FrameHash*>& right,
                         const Holding& holding) {
    constexpr double samePosition = 1e-7;
    std::vector<double> offsets;
    std::vector<double> floors;
    std::vector<double> atPositions;
    std::size_t l = 0;
    for (std::size_t k = 1; k + 1 < right.size(); ++k) {
        while (l < left.size() && left[l]->position < right[k]->position - samePosition) ++l;
        if (l == left.size()) break;
        if (left[l]->position > right[k]->position + samePosition) continue;
        const FrameHash& sample = *left[l];
        const std::array<double, 3> times = {right[k - 1]->time - sample.time, right[k]->time - sample.time,
                                             right[k + 1]->time - sample.time};
        const std::array<double, 3> distances = {distance(sample, *right[k - 1]), distance(sample, *right[k]),
                                                 distance(sample, *right[k + 1])};
        if (const auto found = interpolated(times, distances)) {
            offsets.push_back(found->offset);
            floors.push_back(found->floor);
            atPositions.push_back(found->atPosition);
        }
    }
    if (offsets.size() < fewestMovingSamples) return false;
    if (!plainlyNearer(frames::median(floors), frames::median(atPositions))) return false;
    const double offset = frames::median(offsets);
    const auto share = [&](auto beyond) {
        return static_cast<double>(std::count_if(offsets.begin(), offsets.end(), beyond)) / static_cast<double>(offsets.size());
    };
    if (offset > holding.to + holding.margin) return share([&](double o) { return o > holding.to; }) >= mostSamplesShare;
    if (offset < holding.from - holding.margin) return share([&](double o) { return o < holding.from; }) >= mostSamplesShare;
    return false;
}

} // namespace

bool SpanOffset::endsApart(const VisualFingerprint& left, const VisualFingerprint& right, double frame, double margin) {
    if (!left.onVideoTimeline || !right.onVideoTimeline || !(frame > 0)) return false;
    const double leftLength = lengthOf(left);
    const double rightLength = lengthOf(right);
    // A picture at `t` in `left` is shown at `t + offset` in `right`. One copy holds the other from
    // an offset of 0 (both start together) to the difference of the lengths (both end together).
    const Holding holding{std::min(0.0, rightLength - leftLength), std::max(0.0, rightLength - leftLength), margin};
    const std::vector<const FrameHash*> leftFrames = withPictures(left);
    const std::vector<const FrameHash*> rightFrames = withPictures(right);
    const double reach = searchedShare * std::max(leftLength, rightLength);
    if (const std::optional<bool> verdict = binnedVerdict(leftFrames, rightFrames, holding, reach, frame)) return *verdict;
    return interpolatedVerdict(leftFrames, rightFrames, holding);
}

} // namespace veradon
