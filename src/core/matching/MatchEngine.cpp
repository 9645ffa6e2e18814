#include "core/matching/MatchEngine.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "core/matching/ChannelGains.hpp"
#include "core/matching/CopyModel.hpp"
#include "core/matching/FrameComparison.hpp"
#include "core/matching/SpanOffset.hpp"
#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

namespace {

constexpr double relativeDurationTolerance = 0.02;
constexpr double durationSlack = 0.000000001;
constexpr double defaultFrameRate = 30.0;
constexpr double sameVisual = 0.96;
constexpr double sameTemporal = 0.85;
constexpr double probableVisual = 0.93;
constexpr double probableTemporal = 0.70;
constexpr double unverifiedConfidenceCap = 0.92;

using FramePairs = std::vector<std::pair<const FrameHash*, const FrameHash*>>;

// The (left, right) frames of the position keys both sides hold, in ascending key order.
FramePairs alignedFramePairs(const VisualFingerprint& left, const VisualFingerprint& right) {
    const auto leftFrames = frames::keyedUsefulFrames(left);
    const auto rightFrames = frames::keyedUsefulFrames(right);
    FramePairs pairs;
    pairs.reserve(std::min(leftFrames.size(), rightFrames.size()));
    auto l = leftFrames.begin();
    auto r = rightFrames.begin();
    while (l != leftFrames.end() && r != rightFrames.end()) {
        if (l->key < r->key) {
            ++l;
        } else if (r->key < l->key) {
            ++r;
        } else {
            pairs.emplace_back(l->frame, r->frame);
            ++l;
            ++r;
        }
    }
    return pairs;
}

// The left and the right frames of the pairs, each in pair order.
struct FrameSides {
    std::vector<const FrameHash*> left;
    std::vector<const FrameHash*> right;
};

FrameSides sidesOf(const FramePairs& pairs) {
    FrameSides sides;
    for (const auto& [l, r] : pairs) {
        sides.left.push_back(l);
        sides.right.push_back(r);
    }
    return sides;
}

// Whether both frames of a pair carry a gray picture, which the pixel comparisons need.
bool bothPictures(const FrameHash* left, const FrameHash* right) {
    return frames::hasGrayImage(*left) && frames::hasGrayImage(*right);
}

// How far apart in time the pictures of a pair may lie for what moves in them to be compared: what
// moves has moved little in a quarter of a second. And the least number of pairs that close in time
// whose agreement lets the pairs further apart be judged on their pictures alone.
constexpr double inStepShift = 0.25;
constexpr std::size_t fewestInStepPairs = 5;
// From this many pairs showing one moment whose frames each show something of their own
// (frames::ForegroundDifference::bothWays), two videos of one length and frame rate are different
// whatever their score: a stretch of a few seconds, as few samples as the last 14 s of a 100-s video
// get.
constexpr std::int64_t fewestDifferentForegrounds = 3;

// The pairs whose pictures lie at most inStepShift apart in time, whichever end of a video was lost
// when the lengths differ by `lengthDifference` seconds: a pair at `position` lies position × the
// difference apart when the end was lost, (1 − position) × the difference when the start was.
FramePairs pairsInStep(const FramePairs& pairs, double lengthDifference) {
    FramePairs inStep;
    for (const auto& pair : pairs) {
        const double position = pair.first->position;
        if (std::max(position, 1.0 - position) * lengthDifference <= inStepShift) inStep.push_back(pair);
    }
    return inStep;
}

// What a decision rests on: its aligned pairs, its score, and whether its pairs show small figures
// of their own throughout.
struct DecisionScore {
    FramePairs pairs;
    MatchEngine::Score score;
    bool ownFiguresThroughout = false;
};

// Two videos whose frames each show a small figure the other lacks (frames::figuresOverStill) in at
// least half their pairs with pictures that lie in step, and in at least this many, are different:
// another player on one game level, of a pixel or two in a 32×32 picture, also where one play ends a
// fraction of a second after the other. A figure that small in one pair alone is no more than noise
// might make; a copy shows the same figures in nearly every pair, so the share is what tells them
// apart. At two frame rates too: samples a fraction of a frame's time apart show a moving figure of a
// copy beside the other's, which does not count.
constexpr std::int64_t fewestPairsWithOwnFigures = 12;

// Whether the pairs with pictures show figures of their own, each way, in at least half of them and
// in at least fewestPairsWithOwnFigures; stops once the answer is known.
bool ownFiguresThroughout(const FramePairs& pairs, const std::pair<frames::GrayPicture, frames::GrayPicture>& stills) {
    std::int64_t remaining = 0;
    for (const auto& [l, r] : pairs) remaining += bothPictures(l, r) ? 1 : 0;
    const std::int64_t needed = std::max(fewestPairsWithOwnFigures, (remaining + 1) / 2);
    std::int64_t found = 0;
    for (const auto& [l, r] : pairs) {
        if (found >= needed || found + remaining < needed) break;
        if (!bothPictures(l, r)) continue;
        --remaining;
        if (frames::figuresOverStill(*l, stills.first, *r, stills.second).bothWays()) ++found;
    }
    return found >= needed;
}

// The score a decision rests on, every aligned pair compared: as MatchEngine::heldFrameScore, except
// that a pair reaching the strong similarity counts as strong only when what moves in its two frames
// agrees too. Frames compared by their hashes are judged on their structure already. The still
// pictures of the two sides are taken over the frames of the compared pairs, so that a side's
// other samples do not change them, and only once a pair needs them; a video decided against several
// others in turn has its still picture made once (frames::cachedStillPicture).
//
// Samples sit at fixed fractions of each video's length, so when the lengths differ by
// `lengthDifference` seconds, a pair's pictures lie apart in time: by position × the difference
// when one video lost its end, by (1 − position) × the difference when it lost its start. Where that
// exceeds inStepShift, what moves has moved on in one of them and its moving parts cannot agree. So
// when the pairs close enough in time under one of the two readings are enough and their moving
// parts agree as a copy's do, the pairs further apart count as strong on their similarity alone.
// Different videos over one background show different moving parts in the close pairs too, and
// stay apart.

DecisionScore decisionScore(const VisualFingerprint& left, const VisualFingerprint& right, double lengthDifference) {
    auto pairs = alignedFramePairs(left, right);
    if (pairs.empty()) return {};
    std::optional<std::pair<frames::GrayPicture, frames::GrayPicture>> stills;
    const auto stillPictures = [&]() -> const std::pair<frames::GrayPicture, frames::GrayPicture>& {
        if (!stills) {
            std::vector<const FrameHash*> leftFrames;
            std::vector<const FrameHash*> rightFrames;
            for (const auto& [l, r] : pairs) {
                if (!bothPictures(l, r)) continue;
                leftFrames.push_back(l);
                rightFrames.push_back(r);
            }
            stills.emplace(frames::cachedStillPicture(leftFrames), frames::cachedStillPicture(rightFrames));
        }
        return *stills;
    };
    double sum = 0;
    std::int64_t strong = 0;
    // Per pair: similar enough, and whether its moving parts agree (true when compared by hashes).
    std::vector<std::pair<bool, bool>> judged;
    judged.reserve(pairs.size());
    for (const auto& [l, r] : pairs) {
        const double similarity = frames::heldFrameSimilarity(*l, *r);
        sum += similarity;
        const bool similar = similarity >= frames::strongFrameSimilarity;
        const bool agree = similar && (!bothPictures(l, r) ||
                                       frames::movingPartsAgree(*l, stillPictures().first, *r, stillPictures().second));
        if (agree) ++strong;
        judged.emplace_back(similar, agree);
    }
    if (lengthDifference > 0) {
        for (const bool lostTheEnd : {true, false}) {
            std::size_t inStep = 0;
            std::size_t inStepAgreeing = 0;
            std::int64_t strongOnceInStep = 0;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                const double position = pairs[i].first->position;
                const double shift = (lostTheEnd ? position : 1.0 - position) * lengthDifference;
                const auto [similar, agree] = judged[i];
                if (shift > inStepShift) {
                    if (similar) ++strongOnceInStep;
                    continue;
                }
                if (agree) ++strongOnceInStep;
                if (!bothPictures(pairs[i].first, pairs[i].second)) continue;
                ++inStep;
                if (agree) ++inStepAgreeing;
            }
            if (inStep >= fewestInStepPairs &&
                static_cast<double>(inStepAgreeing) >= sameTemporal * static_cast<double>(inStep)) {
                strong = std::max(strong, strongOnceInStep);
            }
        }
    }
    const auto n = static_cast<double>(pairs.size());
    // Only a pair whose pictures are alike enough to be called so otherwise needs the small figures,
    // and they are looked for in the pairs whose pictures lie at most inStepShift apart in time
    // whichever end a video lost: all of them when the lengths differ by no more than that.
    const bool ownFigures = sum / n >= probableVisual && ownFiguresThroughout(pairsInStep(pairs, lengthDifference), stillPictures());
    const MatchEngine::Score score{static_cast<std::int64_t>(pairs.size()), sum / n, static_cast<double>(strong) / n};
    return {std::move(pairs), score, ownFigures};
}

// `right` with every frame through the change `fit` finds over the aligned frames of the two
// (`apply` takes a frame through it); nothing where it finds none.
template <typename Fit, typename Apply>
std::optional<VisualFingerprint> changedToMatch(const VisualFingerprint& left, const VisualFingerprint& right, Fit fit,
                                                Apply apply) {
    const FrameSides sides = sidesOf(alignedFramePairs(left, right));
    const auto change = fit(sides.left, sides.right);
    if (!change) return std::nullopt;
    VisualFingerprint changed = right;
    for (auto& frame : changed.frames) frame = apply(frame, *change);
    return changed;
}

// A fingerprint brought to another's tone and colours (tonedToMatch).
struct Toned {
    VisualFingerprint fingerprint;
    // Whether a change of white balance was undone: the colours were brought together, not only the
    // gray levels.
    bool whiteBalanced = false;
};

// `right` brought to the tone and colours of `left`, when the two differ by a global change of
// tone (frames::toneCurve) or of white balance (frames::channelGains); nothing otherwise. On a
// colourful picture a change of white balance moves the gray levels of things of one colour
// otherwise than those of another, which no tone curve follows: it is undone first, and what it
// leaves (a change of contrast besides) the curve then takes.
std::optional<Toned> tonedToMatch(const VisualFingerprint& left, const VisualFingerprint& right) {
    const auto curved = [&](const VisualFingerprint& from) {
        return changedToMatch(left, from, &frames::toneCurve, &frames::withToneCurve);
    };
    std::optional<VisualFingerprint> balanced = changedToMatch(left, right, &frames::channelGains, &frames::withChannelGains);
    if (!balanced) {
        if (std::optional<VisualFingerprint> curve = curved(right)) return Toned{std::move(*curve), false};
        return std::nullopt;
    }
    if (std::optional<VisualFingerprint> both = curved(*balanced)) return Toned{std::move(*both), true};
    return Toned{std::move(*balanced), true};
}

// Two fingerprints as they are compared where they differ by a change of tone: one of them brought
// to the other's levels (tonedToMatch).
struct TonedPair {
    VisualFingerprint toned;
    // Whether `toned` stands for the left fingerprint; else for the right one.
    bool leftToned = false;

    const VisualFingerprint& left(const VisualFingerprint& original) const { return leftToned ? toned : original; }
    const VisualFingerprint& right(const VisualFingerprint& original) const { return leftToned ? original : toned; }
};

// Either fingerprint brought to the other's levels: a curve fitted one way need not fit the other
// (highlights a copy clipped cannot be drawn out again), and a pair must be judged alike whichever of
// its files is named first, as a scan names them by path. Where one way undid a change of white
// balance and the other brought the gray levels together alone, the first is kept: the gray scores
// of both may lie within a hair, but the curve alone leaves a warmer copy's colours as they were, for
// what compares colours to count as things of another colour. Otherwise whichever way scores higher.
// Nothing where neither way fits.
std::optional<TonedPair> tonedEitherWay(const VisualFingerprint& left, const VisualFingerprint& right) {
    std::optional<Toned> rightToLeft = tonedToMatch(left, right);
    std::optional<Toned> leftToRight = tonedToMatch(right, left);
    if (rightToLeft && leftToRight &&
        (rightToLeft->whiteBalanced != leftToRight->whiteBalanced
             ? leftToRight->whiteBalanced
             : MatchEngine::score(leftToRight->fingerprint, right).visual > MatchEngine::score(left, rightToLeft->fingerprint).visual)) {
        return TonedPair{std::move(leftToRight->fingerprint), true};
    }
    if (rightToLeft) return TonedPair{std::move(rightToLeft->fingerprint), false};
    if (leftToRight) return TonedPair{std::move(leftToRight->fingerprint), true};
    return std::nullopt;
}

// The first and the last quarter of the sample positions, where a copy that lost a stretch of its
// pictures shows them furthest from the moments the other copy shows.
constexpr double firstQuarterEnd = 0.27;
constexpr double lastQuarterStart = 0.73;
// A sample and its neighbour show movement between them from this distance on (1 − similarity).
constexpr double movedApart = 0.02;
// A sample shows the moment of the other video's sample at its position when its distance to it is
// below this share of its distance to the nearer neighbour of that sample, in the median over the
// samples of a quarter that show movement, of which there must be this many.
constexpr double oneMomentShareOfAStep = 0.3;
constexpr std::size_t fewestMovingSamples = 4;

// Whether two videos whose lengths differ show one span of pictures at two paces: at each position
// the shorter video's sample shows the moment the longer one's shows there. Samples sit at fixed
// fractions of each video's length. A copy played faster or slower shows the other's moment at
// every position. A copy that lost a stretch at its start, its end or both shows each moment a
// little sooner or later, by an amount that changes across the video by nine tenths of the lost
// time: at every sample of the first or of the last quarter of the positions by more than a fifth
// of it, whatever was cut where, which at a loss of 1 to 2 % lies a good way toward a neighbouring
// sample. So over the samples of each quarter whose longer-video neighbours show movement, the
// shorter video's sample must lie far nearer the longer video's sample at its position than that
// sample's nearer neighbour. Where a quarter shows too little movement (a still picture, a fade),
// nothing is known, and the videos count as lengths apart.
bool oneSpanAtTwoPaces(const FramePairs& pairs, bool leftLonger) {
    const auto longerOf = [&](std::size_t k) { return leftLonger ? pairs[k].first : pairs[k].second; };
    const auto shorterOf = [&](std::size_t k) { return leftLonger ? pairs[k].second : pairs[k].first; };
    const auto distance = [](const FrameHash* a, const FrameHash* b) { return 1.0 - frames::frameSimilarity(*a, *b); };
    std::vector<double> firstQuarter;
    std::vector<double> lastQuarter;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const double position = pairs[k].first->position;
        std::vector<double>* quarter = position <= firstQuarterEnd   ? &firstQuarter
                                       : position >= lastQuarterStart ? &lastQuarter
                                                                      : nullptr;
        if (quarter == nullptr || !bothPictures(pairs[k].first, pairs[k].second)) continue;
        const FrameHash* shorter = shorterOf(k);
        const FrameHash* atItsPosition = longerOf(k);
        const FrameHash* nearerNeighbour = nullptr;
        double toNeighbour = 0;
        for (const std::size_t j : {k - 1, k + 1}) {
            if (j >= pairs.size() || !frames::hasGrayImage(*longerOf(j))) continue; // k - 1 wraps around at 0
            const double d = distance(shorter, longerOf(j));
            if (nearerNeighbour == nullptr || d < toNeighbour) {
                nearerNeighbour = longerOf(j);
                toNeighbour = d;
            }
        }
        if (nearerNeighbour == nullptr || distance(atItsPosition, nearerNeighbour) < movedApart) continue;
        quarter->push_back(toNeighbour > 0 ? distance(shorter, atItsPosition) / toNeighbour : 1.0);
    }
    const auto showsOneMoment = [](std::vector<double>& shares) {
        if (shares.size() < fewestMovingSamples) return false;
        const auto middle = shares.begin() + static_cast<std::ptrdiff_t>(shares.size() / 2);
        std::nth_element(shares.begin(), middle, shares.end());
        return *middle < oneMomentShareOfAStep;
    };
    return showsOneMoment(firstQuarter) && showsOneMoment(lastQuarter);
}

double oneFrameDuration(const VideoMetadata& left, const VideoMetadata& right) {
    double slowest = std::numeric_limits<double>::infinity();
    for (const double rate : {left.frameRate, right.frameRate}) {
        if (std::isfinite(rate) && rate > 0) slowest = std::min(slowest, rate);
    }
    return std::isfinite(slowest) ? 1.0 / slowest : 1.0 / defaultFrameRate;
}

// Whether two videos run at one known frame rate (within 0.5 %): only then do samples decoded at one
// time show one frame of their video each. Between rates a sample may show a frame up to half a
// frame apart in time, where what moves fast has moved by more than a pixel of a 32×32 picture,
// and copies would seem to show things of their own.
bool sameFrameRate(const VideoMetadata& left, const VideoMetadata& right) {
    const double a = left.frameRate;
    const double b = right.frameRate;
    return std::isfinite(a) && std::isfinite(b) && a > 0 && b > 0 && std::fabs(a - b) <= 0.005 * std::max(a, b);
}

// Lengths at most this far apart put aligned samples at most this far apart in time, about what
// separates the samples of one video at two frame rates, and re-encodes at another rate often end a
// few frames apart.
constexpr double nearLengths = 0.1;

// Whether the picture of `frames[k]` stays put around it: each neighbouring sample lies at least
// `apart` seconds away in a video `duration` seconds long, and differs from it at most one way (the
// levels of none of its pixels rise by more than 48 while others fall by as much), so nothing moved
// across it over that time. Frames without a gray picture, or no neighbour, do not stay put.
bool staysPut(const std::vector<const FrameHash*>& frames, std::size_t k, double duration, double apart) {
    bool compared = false;
    for (const std::size_t j : {k - 1, k + 1}) {
        if (j >= frames.size()) continue; // k - 1 wraps around at 0
        if (std::fabs(frames[k]->position - frames[j]->position) * duration < apart) return false;
        if (!frames::hasGrayImage(*frames[j])) return false;
        const auto difference = frames::foregroundDifference(*frames[k], *frames[j]);
        if (std::min(difference.leftBrighter, difference.rightBrighter) > 0) return false;
        compared = true;
    }
    return compared;
}

// How near the decoded times of two samples of videos at one frame rate must lie, as a share of a
// frame's time, for them to show one frame of their video each: two frames of one rate lie a whole
// frame apart, while the times of one frame in two containers differ only by their rounding.
constexpr double oneMomentShare = 0.25;

// Which pairs of a decision show one moment, and how far apart the others may lie in time.
struct Moments {
    // Whether the two videos have one frame rate and lengths less than a frame apart: only then do
    // samples decoded at one time show one moment. Re-encodes place their frames and seek points
    // apart, so samples at one position may still be decoded a frame or more apart.
    bool oneRateAndLength = false;
    double frame = 1.0 / defaultFrameRate; // a frame of the slower rate, in seconds
    double duration = 0;                   // the longer video's, in seconds
    // The most time that may lie between two samples at one position: a frame of the slower rate
    // and the difference of the lengths.
    double apart = 0;

    bool oneMoment(const FrameHash& left, const FrameHash& right) const {
        return oneRateAndLength && std::fabs(left.time - right.time) <= oneMomentShare * frame;
    }
};

// How many pairs, up to fewestDifferentForegrounds, show foregrounds of their own that motion
// cannot explain. A pair whose frames each show something the other does not
// (frames::ForegroundDifference::bothWays), and not only along the caption band
// (frames::differsOnlyAlongTheCaptionBand: burned-in subtitles over a picture cut from dark to
// bright, or two copies subtitled in other languages, differ both ways along a line low in the
// picture), counts when its samples show one moment and what differs stands out from the rest of
// the picture (frames::DifferenceSpread::standsOut): a copy of fine detail that changes every frame,
// at another size, differs a little all over and plainly here and there. Where one side kept a strip
// of black bar at an edge (frames::barStripOnOneSide), its picture lies a fraction of a pixel from
// the other's, and such a pair counts only for what differs beyond a shift of a pixel each way.
// Samples further apart in time (two frame rates, lengths a few frames apart, or frames of one rate
// decoded a frame apart) show fast motion as differences both ways along the edges of what moves,
// so such a pair counts only when `alsoApart` and either both videos' pictures stay put around the pair (staysPut)
// over more time than lies between its two frames, or the difference holds beyond a shift of a pixel
// above the caption band (frames::foregroundDifferenceBeyondAShiftAboveTheCaptionBand) in a
// neighbouring pair too. Where most of the picture changes with every frame (a fast pan, noise, a
// cut), two samples a frame apart differ beyond any shift at scattered pairs; another take or other
// words over a stretch differ at pairs in a row; a copy's burned-in subtitles, along the band.
std::int64_t foregroundsOfTheirOwn(const FramePairs& pairs, const Moments& moments, bool alsoApart) {
    std::vector<const FrameHash*> leftFrames;
    std::vector<const FrameHash*> rightFrames;
    for (const auto& [l, r] : pairs) {
        leftFrames.push_back(l);
        rightFrames.push_back(r);
    }
    // Per pair, once asked: whether its frames differ both ways beyond a shift of a pixel above the
    // caption band (burned-in words of one copy differ so along it at every pair).
    std::vector<std::optional<bool>> beyondAShift(pairs.size());
    const auto differsBeyondAShift = [&](std::size_t k) {
        if (!beyondAShift[k]) {
            const auto& [l, r] = pairs[k];
            beyondAShift[k] = bothPictures(l, r) && frames::foregroundDifference(*l, *r).bothWays() &&
                              frames::foregroundDifferenceBeyondAShiftAboveTheCaptionBand(*l, *r).eachWay();
        }
        return *beyondAShift[k];
    };
    std::int64_t found = 0;
    for (std::size_t k = 0; k < pairs.size() && found < fewestDifferentForegrounds; ++k) {
        const auto& [l, r] = pairs[k];
        if (!bothPictures(l, r)) continue;
        const bool oneMoment = moments.oneMoment(*l, *r);
        if (!oneMoment && !alsoApart) continue;
        if (!frames::foregroundDifference(*l, *r).bothWays() || frames::differsOnlyAlongTheCaptionBand(*l, *r))
            continue;
        if (oneMoment) {
            const bool ownForegrounds =
                frames::differenceSpread(*l, *r).standsOut() &&
                (!frames::barStripOnOneSide(*l, *r) || frames::foregroundDifferenceBeyondAShift(*l, *r).eachWay());
            if (ownForegrounds) ++found;
            continue;
        }
        const bool counts =
            (staysPut(leftFrames, k, moments.duration, moments.apart) &&
             staysPut(rightFrames, k, moments.duration, moments.apart)) ||
            (differsBeyondAShift(k) && ((k > 0 && differsBeyondAShift(k - 1)) ||
                                        (k + 1 < pairs.size() && differsBeyondAShift(k + 1))));
        if (counts) ++found;
    }
    return found;
}

// A pair whose frames differ one way (the levels of one frame's pixels rising past the other's,
// hardly any falling) over at least this many of their 1024 gray pixels shows another picture in one of
// the videos: another photo, a darker or brighter shot, not what compression, scaling or motion
// leaves. So does a pair showing one moment whose frames differ all over
// (frames::otherPicturesAllOver): another shot put in over a stretch. (Between samples a frame apart,
// a cut shows as much.)
constexpr int largeOneWayPixels = 256;
// The pixels that differ the other way make up at most this part of those that differ one way.
constexpr int oneWayShare = 16;

// Whether one video shows other pictures than the other over a stretch while the two agree
// elsewhere: another ending or middle of one edit, a swapped photo in a slideshow. Such pairs make
// up at most a quarter of the pairs with pictures, and one of them shows one moment, or two of them
// lie in a row (a cut to a darker scene explains one pair of samples a frame apart, not two).
// Pairs whose frames are strongly similar never count. A copy with samples it could not read is
// left to the keeper, which ranks its broken pictures below the sound copy's.
bool otherPicturesOverAStretch(const FramePairs& pairs, const Moments& moments) {
    std::int64_t withPictures = 0;
    std::int64_t other = 0;
    bool evidence = false;
    bool previousOther = false;
    for (const auto& [l, r] : pairs) {
        if (!bothPictures(l, r)) {
            previousOther = false;
            continue;
        }
        ++withPictures;
        const auto difference = frames::foregroundDifference(*l, *r);
        const int more = std::max(difference.leftBrighter, difference.rightBrighter);
        const int fewer = std::min(difference.leftBrighter, difference.rightBrighter);
        const bool oneWay = more >= largeOneWayPixels && fewer * oneWayShare <= more;
        const bool otherPicture = (oneWay || (moments.oneMoment(*l, *r) && frames::otherPicturesAllOver(*l, *r))) &&
                                  frames::frameSimilarity(*l, *r) < frames::strongFrameSimilarity;
        if (otherPicture) {
            ++other;
            evidence = evidence || previousOther || moments.oneMoment(*l, *r);
        }
        previousOther = otherPicture;
    }
    return evidence && 4 * other <= withPictures;
}

// Pixels of a pair that depart plainly from their stills the opposite ways (frames::oppositeDepartures),
// or that show a figure over one side's still alone (frames::figuresOverStill), from this many on make the pair count.
constexpr int fewestOwnPixels = 2;
// Pairs showing one moment in which one thing has another colour in each video; and pairs in which
// each video in turn shows a figure the other lacks.
constexpr std::int64_t fewestRecolouredPairs = 3;
constexpr std::int64_t fewestPairsWithAFigureEachWay = 2;

// Whether, at samples showing one moment, the two videos show their own pictures over the still
// scene they share: one moving thing of another colour (departing from the scene the opposite ways
// in fewestRecolouredPairs pairs, a yellow ball and a navy one), or each a figure the other lacks at
// other times (in fewestPairsWithAFigureEachWay pairs each way, a walker passing at other times).
// Samples of one moment of two copies show one frame: what moves departs the same way in both, and
// what a copy adds (subtitles, a logo) or loses (small figures under heavy compression) shows on one
// side only.
bool ownPicturesAtOneMoment(const FramePairs& pairs, const Moments& moments) {
    std::vector<const FrameHash*> leftFrames;
    std::vector<const FrameHash*> rightFrames;
    for (const auto& [l, r] : pairs) {
        if (!bothPictures(l, r) || !moments.oneMoment(*l, *r)) continue;
        leftFrames.push_back(l);
        rightFrames.push_back(r);
    }
    if (leftFrames.empty()) return false;
    const frames::GrayPicture leftStill = frames::cachedStillPicture(leftFrames);
    const frames::GrayPicture rightStill = frames::cachedStillPicture(rightFrames);
    std::int64_t recoloured = 0;
    std::int64_t leftFigures = 0;
    std::int64_t rightFigures = 0;
    for (std::size_t k = 0; k < leftFrames.size(); ++k) {
        const FrameHash& l = *leftFrames[k];
        const FrameHash& r = *rightFrames[k];
        if (frames::oppositeDepartures(l, leftStill, r, rightStill) >= fewestOwnPixels) ++recoloured;
        const auto figures = frames::figuresOverStill(l, leftStill, r, rightStill);
        if (figures.leftOnly >= fewestOwnPixels && figures.rightOnly == 0) ++leftFigures;
        if (figures.rightOnly >= fewestOwnPixels && figures.leftOnly == 0) ++rightFigures;
    }
    return recoloured >= fewestRecolouredPairs ||
           std::min(leftFigures, rightFigures) >= fewestPairsWithAFigureEachWay;
}

// Whether `holds(left, right)` for at least half of the pairs showing one moment, and for at least
// fewestPairsWithOwnFigures of them: a copy shows one frame there, and differs so at a pair now and
// then at most, where two videos over one picture differ so all along.
template <class Holds>
bool throughoutTheMoments(const FramePairs& pairs, const Moments& moments, const Holds& holds) {
    std::int64_t atOneMoment = 0;
    std::int64_t found = 0;
    for (const auto& [l, r] : pairs) {
        if (!bothPictures(l, r) || !moments.oneMoment(*l, *r)) continue;
        ++atOneMoment;
        if (holds(*l, *r)) ++found;
    }
    return found >= fewestPairsWithOwnFigures && 2 * found >= atOneMoment;
}

// Whether, throughout the moments (throughoutTheMoments), each video shows something of its own over
// a picture otherwise alike (frames::NoticeableDifference::eachWayInAPart): other lines of words
// centred over one background, which at 32×32 differ by less than plainly, or other figures. A copy
// differs in the caption band (subtitles), or one way (a logo), or all over (fine detail resized). A
// pair in which one side kept a strip of black bar (frames::barStripOnOneSide) shows its picture a
// fraction of a pixel off the other's, along every edge, and says nothing.
bool ownPartsThroughout(const FramePairs& pairs, const Moments& moments) {
    return throughoutTheMoments(pairs, moments, [](const FrameHash& l, const FrameHash& r) {
        return frames::noticeableDifference(l, r).eachWayInAPart() && !frames::barStripOnOneSide(l, r);
    });
}

// Pairs showing one moment at which one thing has other colours of one brightness in the two
// videos (frames::RecolouredCells::ofOneBrightness, at a cell or more), from this many on: a yellow
// ball in one animation and a lilac one as bright in the other, which their gray pictures alone do
// not tell apart. A thing of other colours a little lighter or darker too (a lilac ball, a red shirt
// for a blue one) counts from fewestPairsWithOwnFigures pairs showing it on: a copy whose picture
// lies a fraction of a pixel off shows a sharp colour edge so, at a few pairs.
constexpr std::int64_t fewestRecolouredCellPairs = 3;

// The left and the right frames of the pairs showing one moment both of whose frames carry a colour
// picture, and the still scene of each side over them.
struct ColourMoments {
    std::vector<const FrameHash*> leftFrames;
    std::vector<const FrameHash*> rightFrames;
    frames::StillScene leftStill;
    frames::StillScene rightStill;
};

// The colour moments of `pairs`; nothing when fewer than `fewest` pairs show one.
std::optional<ColourMoments> colourMoments(const FramePairs& pairs, const Moments& moments, std::int64_t fewest) {
    ColourMoments found;
    for (const auto& [l, r] : pairs) {
        // The moment first: reading a stored colour picture makes its fingerprint's pictures.
        if (!bothPictures(l, r) || !moments.oneMoment(*l, *r) || !frames::hasColourImage(*l) || !frames::hasColourImage(*r))
            continue;
        found.leftFrames.push_back(l);
        found.rightFrames.push_back(r);
    }
    if (found.leftFrames.size() < static_cast<std::size_t>(fewest)) return std::nullopt;
    found.leftStill = {frames::cachedStillPicture(found.leftFrames), frames::colourStillPicture(found.leftFrames)};
    found.rightStill = {frames::cachedStillPicture(found.rightFrames), frames::colourStillPicture(found.rightFrames)};
    return found;
}

// Whether one thing shows other colours in the two videos at pairs showing one moment, both of
// whose frames carry a colour picture, each frame departing from its video's still scene there
// (taken over those pairs' frames): of one brightness at fewestRecolouredCellPairs pairs, of
// another brightness too at fewestPairsWithOwnFigures. Copies of one video show one frame there,
// whose colours a re-encode, a smaller size, added bars or subtitles, or a conversion with the other
// colour matrix or range hardly change, and what a damaged copy shows of its own departs on its side
// alone. Between samples further apart in time what moves shows in other places, and where it has
// the brightness of what lies behind it, its colour alone tells where it is: such pairs say nothing.
// Fingerprints sampled before colour was kept are not judged so.
bool otherColoursAtOneMoment(const FramePairs& pairs, const Moments& moments) {
    const std::optional<ColourMoments> found = colourMoments(pairs, moments, fewestRecolouredCellPairs);
    if (!found) return false;
    const auto& [leftFrames, rightFrames, leftStill, rightStill] = *found;
    std::int64_t ofOneBrightness = 0;
    std::int64_t recoloured = 0;
    for (std::size_t k = 0; k < leftFrames.size(); ++k) {
        const auto cells = frames::recolouredCells(*leftFrames[k], leftStill, *rightFrames[k], rightStill);
        ofOneBrightness += cells.ofOneBrightness > 0 ? 1 : 0;
        recoloured += cells.ofOneBrightness + cells.lighterOrDarker > 0 ? 1 : 0;
        if (ofOneBrightness >= fewestRecolouredCellPairs || recoloured >= fewestPairsWithOwnFigures) return true;
    }
    return false;
}

// Whether, throughout the moments (throughoutTheMoments), one thing moving over a still scene the
// two videos share (frames::oneStillScene) looks otherwise in each (frames::thingLooksOtherwise): a
// ball of another colour, lighter or darker or as bright, a shirt of another colour. Nothing else
// differs: the scene is one, so no change of tone or colour made one of them, and a copy shows one
// frame at one moment, with a thing's levels and colours moved about by its compression or size
// but not changed in all. Subtitles, a logo or a damaged block show in one video alone, and at a
// pair now and then. A pair in which one side kept a strip of black bar
// (frames::barStripOnOneSide) lies a fraction of a pixel off and says nothing. The still scenes are
// taken over the frames of the pairs showing one moment whose frames carry colour pictures;
// fingerprints sampled before colour was kept are not judged so. Where one video shows gray alone
// in `shownPairs` (the pairs as the files show them, before any tone is brought to the other's), it
// has no colours to tell its things by, and they are told apart by their gray levels alone.
bool thingLooksOtherwiseThroughout(const FramePairs& pairs, const Moments& moments, const FramePairs& shownPairs) {
    const std::optional<ColourMoments> found = colourMoments(pairs, moments, fewestPairsWithOwnFigures);
    if (!found || !frames::oneStillScene(found->leftStill, found->rightStill)) return false;
    const FrameSides shown = sidesOf(shownPairs);
    const bool coloursCount = !frames::showsGrayAlone(shown.left) && !frames::showsGrayAlone(shown.right);
    const std::optional<double> rightColourGain =
        coloursCount ? std::optional(frames::colourDepartureGain(found->leftFrames, found->leftStill, found->rightFrames,
                                                                 found->rightStill))
                     : std::nullopt;
    return throughoutTheMoments(pairs, moments, [&](const FrameHash& l, const FrameHash& r) {
        return frames::hasColourImage(l) && frames::hasColourImage(r) && !frames::barStripOnOneSide(l, r) &&
               frames::thingLooksOtherwise(l, found->leftStill, r, found->rightStill, rightColourGain);
    });
}

// A difference between two videos lasts from a pair on when, at that pair and every later one, one
// video's level at a pixel lies this far above the other's, the same video's each time, and neither
// level strays from where it ends by more than steadyLevels: something drawn in one video that stays,
// over a picture that stays too.
constexpr int lastingDifference = 24;
constexpr int steadyLevels = 16;
// A lasting difference counts once it has held over this many pairs: over the last pair or two alone,
// a copy that ends or fades out a frame sooner differs as much.
constexpr std::size_t fewestPairsHeld = 3;
// Differences that set in at this many pairs make a difference that grows.
constexpr std::size_t fewestOnsets = 3;

// Whether the difference between the two videos grows one way over time: lasting differences
// (lastingDifference) set in at fewestOnsets or more pairs, each later than the first pair, all with
// the same video the brighter, and none the other way. Two recordings of one screen with other text
// typed into it: each word typed differently darkens pixels of one video for good from its moment
// on, and the other video never shows anything of its own. A copy that adds something (a logo)
// differs the same way from its start, or over a while (subtitles) that comes and goes
// (differenceComesAndGoes), also when its last subtitle lasts to the end; what compression, scaling
// or a frame rate changes lasts nowhere or goes both ways. A copy that kept a strip of black bar
// (frames::barStripOnOneSide) shows its picture a fraction of a pixel off the other's, so that what
// appears and stays differs along its edges for good: its differences say nothing of growth.
// Pixels at which a difference held and then went, from this many on, make a difference that comes
// and goes.
constexpr int fewestPixelsGone = 3;

// Whether, at fewestPixelsGone pixels or more, one video's level lay above the other's by more than
// lastingDifference, the same video's, over fewestPairsHeld pairs in a row or more, and then no
// longer did at a later pair: what one video shows over the other comes and goes (a subtitle shown
// for a while), where text typed for good stays. A word that one video shows a sample late differs
// at that sample alone.
bool differenceComesAndGoes(const std::vector<std::pair<const std::uint8_t*, const std::uint8_t*>>& pictures) {
    int gone = 0;
    for (std::size_t i = 0; i < frames::grayImageSize && gone < fewestPixelsGone; ++i) {
        int way = 0;
        std::size_t held = 0;
        for (const auto& [left, right] : pictures) {
            const int difference = int{left[i]} - int{right[i]};
            const int now = difference > lastingDifference ? 1 : difference < -lastingDifference ? -1 : 0;
            if (now != 0 && now == way) {
                ++held;
                continue;
            }
            if (held >= fewestPairsHeld) {
                ++gone;
                break;
            }
            way = now;
            held = now != 0 ? 1 : 0;
        }
    }
    return gone >= fewestPixelsGone;
}

bool differenceGrowingOneWay(const FramePairs& pairs) {
    std::vector<std::pair<const std::uint8_t*, const std::uint8_t*>> pictures;
    for (const auto& [l, r] : pairs) {
        if (bothPictures(l, r)) pictures.emplace_back(l->grayBytes->data(), r->grayBytes->data());
    }
    const std::size_t n = pictures.size();
    if (n < fewestPairsHeld + 1) return false;
    // For each way (left brighter, right brighter), the pairs at which a lasting difference sets in.
    std::array<std::vector<bool>, 2> setsIn{std::vector<bool>(n, false), std::vector<bool>(n, false)};
    for (std::size_t i = 0; i < frames::grayImageSize; ++i) {
        const int leftEnd = pictures[n - 1].first[i];
        const int rightEnd = pictures[n - 1].second[i];
        if (std::abs(leftEnd - rightEnd) <= lastingDifference) continue;
        const int way = leftEnd > rightEnd ? 1 : -1;
        std::size_t onset = n - 1;
        while (onset > 0) {
            const int left = pictures[onset - 1].first[i];
            const int right = pictures[onset - 1].second[i];
            if (way * (left - right) <= lastingDifference || std::abs(left - leftEnd) > steadyLevels ||
                std::abs(right - rightEnd) > steadyLevels)
                break;
            --onset;
        }
        if (onset > 0 && n - onset >= fewestPairsHeld) setsIn[way > 0 ? 0 : 1][onset] = true;
    }
    const auto onsets = [](const std::vector<bool>& at) {
        return static_cast<std::size_t>(std::count(at.begin(), at.end(), true));
    };
    const std::size_t leftBrighter = onsets(setsIn[0]);
    const std::size_t rightBrighter = onsets(setsIn[1]);
    if (std::min(leftBrighter, rightBrighter) > 0 || std::max(leftBrighter, rightBrighter) < fewestOnsets) return false;
    const auto lastWithPictures = std::find_if(pairs.rbegin(), pairs.rend(), [](const auto& pair) {
        return bothPictures(pair.first, pair.second);
    });
    return !differenceComesAndGoes(pictures) && !frames::barStripOnOneSide(*lastWithPictures->first, *lastWithPictures->second);
}

// A gray picture whose levels depart from their mean by less than this (root mean square) is near
// even: a pattern finer than its pixels (a maze or stripes of single pixels) averages to nearly one
// gray. It shows fine grain when its levels depart by at least a few levels (a picture of one level
// shows nothing at all) and its neighbouring pixels differ by as much as its levels depart from
// their mean (root mean square, across and down): a near even picture of shapes (a pale gradient, a
// soft scene) changes slowly from pixel to pixel.
constexpr double nearEvenSpread = 24.0;
constexpr double leastGrain = 4.0;
// The levels of two pictures of copies of one video rise and fall together: their correlation
// reaches 0.8 and more after a re-encode, a smaller size or a change of tone, while near even
// pictures of two fine patterns correlate near 0.
constexpr double copiesCorrelation = 0.5;
// Grain moves where pictures of fine grain lie this many levels from the one before them on
// average: a pattern scrolling or growing shows other grain in every sample, where still stripes
// show the same grain throughout, a level or so apart.
constexpr double movingGrain = 4.0;
// Grain is a regular pattern's (stripes, a lattice) where its picture repeats itself moved by up to
// patternShift pixels across or down: the levels correlate with themselves so moved by at least
// repeatingGrain, either way. The grain of a random texture (noise, cells of random seeds)
// correlates with itself moved by a pixel or more no more than 0.35 or so; that of stripes a pixel
// wide, down them, by 0.9 and more.
constexpr int patternShift = 3;
constexpr double repeatingGrain = 0.5;

// Whether a gray picture of `mean` and root mean square departure `departure` repeats itself
// (repeatingGrain).
bool repeatsItself(const std::uint8_t* levels, double mean, double departure) {
    constexpr int side = frames::grayImageSide;
    const double variance = departure * departure * static_cast<double>(frames::grayImageSize);
    for (int dy = 0; dy <= patternShift; ++dy) {
        for (int dx = -patternShift; dx <= patternShift; ++dx) {
            if (dy == 0 && dx <= 0) continue;
            double covariance = 0;
            for (int y = 0; y + dy < side; ++y) {
                for (int x = std::max(0, -dx); x < std::min(side, side - dx); ++x)
                    covariance += (levels[y * side + x] - mean) * (levels[(y + dy) * side + x + dx] - mean);
            }
            if (std::fabs(covariance) >= repeatingGrain * variance) return true;
        }
    }
    return false;
}

// Whether the pairs with pictures show too little to tell two videos apart while what they show
// disagrees: in most of them both pictures are near even with fine grain, over those the levels of
// the two correlate below copiesCorrelation on average, and the grain of one side at least moves
// (movingGrain), or, in most of those pairs, the grain of one picture at least does not repeat
// itself (repeatsItself). Two fine patterns then look alike only because both average to one gray,
// however close their scores; a copy of a moving fine pattern keeps its grain where the other's is,
// and so does a copy of a still random texture, whose grain is what the picture shows of it, where a
// copy of a regular pattern stays regular; videos of shapes are judged by them. Still grain of a
// regular pattern on both sides says nothing either way: where still stripes fall among the
// pixels, a re-encode may shift, so that a copy's grain need not correlate.
bool fineGrainDisagrees(const FramePairs& pairs) {
    struct Spread {
        double mean = 0;
        double departure = 0; // root mean square departure from the mean
        bool fineGrain = false;
    };
    const auto spreadOf = [](const std::uint8_t* levels) {
        constexpr int side = frames::grayImageSide;
        Spread spread;
        double sum = 0;
        for (std::size_t i = 0; i < frames::grayImageSize; ++i) sum += levels[i];
        spread.mean = sum / static_cast<double>(frames::grayImageSize);
        double departures = 0;
        double steps = 0;
        int stepCount = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const int level = levels[y * side + x];
                departures += (level - spread.mean) * (level - spread.mean);
                for (const int next : {x + 1 < side ? y * side + x + 1 : -1, y + 1 < side ? (y + 1) * side + x : -1}) {
                    if (next < 0) continue;
                    steps += (level - levels[next]) * (level - levels[next]);
                    ++stepCount;
                }
            }
        }
        spread.departure = std::sqrt(departures / static_cast<double>(frames::grayImageSize));
        spread.fineGrain = spread.departure >= leastGrain && spread.departure < nearEvenSpread &&
                           std::sqrt(steps / stepCount) >= spread.departure;
        return spread;
    };
    // How far a picture lies from the one before it, in mean levels.
    const auto changeFrom = [](const std::uint8_t* before, const std::uint8_t* now) {
        int sum = 0;
        for (std::size_t i = 0; i < frames::grayImageSize; ++i) sum += std::abs(int{now[i]} - int{before[i]});
        return sum / static_cast<double>(frames::grayImageSize);
    };
    // A pair of fine pictures, kept for the question whether their grain repeats itself.
    struct FinePair {
        const std::uint8_t* left;
        Spread leftSpread;
        const std::uint8_t* right;
        Spread rightSpread;
    };
    std::vector<FinePair> finePairs;
    int withPictures = 0;
    int fine = 0;
    double correlations = 0;
    std::array<double, 2> changes{};
    const std::uint8_t* leftBefore = nullptr;
    const std::uint8_t* rightBefore = nullptr;
    for (const auto& [l, r] : pairs) {
        if (!bothPictures(l, r)) continue;
        ++withPictures;
        const std::uint8_t* left = l->grayBytes->data();
        const std::uint8_t* right = r->grayBytes->data();
        const Spread leftSpread = spreadOf(left);
        const Spread rightSpread = spreadOf(right);
        if (!leftSpread.fineGrain || !rightSpread.fineGrain) continue;
        double covariance = 0;
        for (std::size_t i = 0; i < frames::grayImageSize; ++i)
            covariance += (left[i] - leftSpread.mean) * (right[i] - rightSpread.mean);
        correlations += covariance / (leftSpread.departure * rightSpread.departure * static_cast<double>(frames::grayImageSize));
        finePairs.push_back({left, leftSpread, right, rightSpread});
        if (fine > 0) {
            changes[0] += changeFrom(leftBefore, left);
            changes[1] += changeFrom(rightBefore, right);
        }
        leftBefore = left;
        rightBefore = right;
        ++fine;
    }
    if (!(2 * fine > withPictures && correlations < copiesCorrelation * fine && fine > 1)) return false;
    if (std::max(changes[0], changes[1]) >= movingGrain * (fine - 1)) return true;
    // Whether the grain repeats itself is asked last, of the few pairs the rest leaves open.
    int irregular = 0;
    for (const FinePair& pair : finePairs) {
        if (!repeatsItself(pair.left, pair.leftSpread.mean, pair.leftSpread.departure) ||
            !repeatsItself(pair.right, pair.rightSpread.mean, pair.rightSpread.departure))
            ++irregular;
    }
    return 2 * irregular > fine;
}

// The model of what an everyday copy changes (CopyModel) over a decision's pairs, each marked
// with whether its two samples show one moment.
CopyModel copyModelOf(const FramePairs& pairs, const Moments& moments) {
    std::vector<CopyModel::Pair> modelPairs;
    modelPairs.reserve(pairs.size());
    for (const auto& [l, r] : pairs) modelPairs.push_back({l, r, moments.oneMoment(*l, *r)});
    return CopyModel(std::move(modelPairs));
}

} // namespace

double MatchEngine::durationTolerance(const VideoMetadata& left, const VideoMetadata& right) {
    const double longer = std::max(left.duration, right.duration);
    return std::max(relativeDurationTolerance * longer, oneFrameDuration(left, right));
}

bool MatchEngine::durationCompatible(const VideoMetadata& left, const VideoMetadata& right) {
    // False whenever either duration is NaN.
    return std::fabs(left.duration - right.duration) <= durationTolerance(left, right) + durationSlack;
}

double MatchEngine::frameDuration(const VideoMetadata& metadata) { return oneFrameDuration(metadata, metadata); }

double MatchEngine::longestCompatibleDuration(double duration, double longestFrame) {
    // With the longer duration b, durationCompatible asks b − a ≤ max(2 % of b, a frame) + slack:
    // b ≤ (a + slack) / 0.98, or b ≤ a + frame + slack.
    const double limit = std::max((duration + durationSlack) / (1 - relativeDurationTolerance),
                                  duration + longestFrame + durationSlack);
    constexpr double margin = 1e-9;
    return limit * (1 + margin) + margin;
}

namespace {

// MatchEngine::score with each frame pair's similarity as `similarityOf` gives it.
MatchEngine::Score scoreBy(const VisualFingerprint& left, const VisualFingerprint& right,
                           std::optional<double> earlyExitBelow, double (*similarityOf)(const FrameHash&, const FrameHash&)) {
    const auto pairs = alignedFramePairs(left, right);
    const auto n = static_cast<std::int64_t>(pairs.size());
    if (n == 0) return {};
    double sum = 0;
    std::int64_t strong = 0;
    for (std::int64_t i = 1; i <= n; ++i) {
        const auto& [l, r] = pairs[static_cast<std::size_t>(i - 1)];
        const double similarity = similarityOf(*l, *r);
        sum += similarity;
        if (similarity >= frames::strongFrameSimilarity) ++strong;
        // The rest counted as perfect: stop only when even that cannot reach the bound.
        if (earlyExitBelow && (sum + static_cast<double>(n - i)) / static_cast<double>(n) < *earlyExitBelow) {
            return {i, sum / static_cast<double>(i), static_cast<double>(strong) / static_cast<double>(i)};
        }
    }
    return {n, sum / static_cast<double>(n), static_cast<double>(strong) / static_cast<double>(n)};
}

} // namespace

MatchEngine::Score MatchEngine::score(const VisualFingerprint& left, const VisualFingerprint& right,
                                      std::optional<double> earlyExitBelow) {
    return scoreBy(left, right, earlyExitBelow, &frames::frameSimilarity);
}

MatchEngine::Score MatchEngine::fadeLevelledScore(const VisualFingerprint& left, const VisualFingerprint& right) {
    return scoreBy(left, right, std::nullopt, &frames::fadeLevelledSimilarity);
}

MatchEngine::Score MatchEngine::heldFrameScore(const VisualFingerprint& left, const VisualFingerprint& right) {
    return scoreBy(left, right, std::nullopt, &frames::heldFrameSimilarity);
}

std::optional<MatchEngine::Score> MatchEngine::tonedScore(const VisualFingerprint& left, const VisualFingerprint& right) {
    const std::optional<TonedPair> toned = tonedEitherWay(left, right);
    if (!toned) return std::nullopt;
    // Fine patterns of other grain, both near even, are brought close by almost any curve.
    if (fineGrainDisagrees(alignedFramePairs(left, right))) return std::nullopt;
    return score(toned->left(left), toned->right(right));
}

MatchDecision MatchEngine::decide(const VideoAsset& left, const VideoAsset& right) const {
    const auto fingerprintOf = [](const VideoAsset& asset) -> const VisualFingerprint& {
        return asset.verificationFingerprint ? *asset.verificationFingerprint : asset.fastFingerprint;
    };
    return decide(left, fingerprintOf(left), right, fingerprintOf(right));
}

MatchDecision MatchEngine::decide(const VideoAsset& left, const VisualFingerprint& leftFingerprint,
                                  const VideoAsset& right, const VisualFingerprint& rightFingerprint) const {
    MatchDecision decision;
    decision.id = left.id + "::" + right.id;
    decision.leftAssetID = left.id;
    decision.rightAssetID = right.id;
    decision.durationDelta = std::fabs(left.metadata.duration - right.metadata.duration);
    const auto verdict = [&](MatchKind kind, double confidence, double visual, double temporal,
                             std::string_view english) {
        decision.kind = kind;
        decision.confidence = confidence;
        decision.visualScore = visual;
        decision.temporalConsistency = temporal;
        decision.explanation = L10n::tr(english);
        return decision;
    };

    if (left.hasExactHash() && right.hasExactHash() && left.exactHash == right.exactHash) {
        return verdict(MatchKind::exact, 1, 1, 1, "Byte-for-byte identical file hash.");
    }
    if (!durationCompatible(left.metadata, right.metadata)) {
        return verdict(MatchKind::different, 0, 0, 0, "Duration differs beyond the v1 full-video tolerance.");
    }

    // Lengths less than a frame apart put no aligned samples apart in time.
    const double lengthDifference =
        decision.durationDelta >= oneFrameDuration(left.metadata, right.metadata) ? decision.durationDelta : 0.0;
    // A copy whose tone or colours were changed all over is compared with its levels brought to the
    // other's, so that what tells videos apart below sees the pictures' content, not their tone.
    const std::optional<TonedPair> toned = tonedEitherWay(leftFingerprint, rightFingerprint);
    const VisualFingerprint& judgedLeft = toned ? toned->left(leftFingerprint) : leftFingerprint;
    const VisualFingerprint& judgedRight = toned ? toned->right(rightFingerprint) : rightFingerprint;
    const DecisionScore judged = decisionScore(judgedLeft, judgedRight, lengthDifference);
    const Score& result = judged.score;
    const double confidence = clampedConfidence(0.7 * result.visual + 0.3 * result.temporal);
    // Videos that each show something of their own over a stretch of samples (other words over one
    // moving background, another figure on one set, another take in one edit) are different videos,
    // however alike the rest of their pictures is: a probable pair would still have one of them
    // selected for the trash by default. Small figures of their own count at any two frame rates;
    // larger foregrounds where two samples show one moment, and, between samples further apart in
    // time of videos of near lengths, only what motion cannot explain. A pair whose scores are too
    // low is different for that alone, and is told so.
    const bool alikeEnough = result.visual >= probableVisual && result.temporal >= probableTemporal;
    if (alikeEnough) {
        Moments moments;
        moments.oneRateAndLength = lengthDifference <= 0 && sameFrameRate(left.metadata, right.metadata);
        moments.frame = oneFrameDuration(left.metadata, right.metadata);
        moments.duration = std::max(left.metadata.duration, right.metadata.duration);
        moments.apart = moments.frame + decision.durationDelta;
        // Once the change an everyday copy makes to the whole picture is undone, a thing of another
        // colour or brightness, other words, a figure on another path or shading of another shape
        // are left over a stretch of pairs (CopyModel). A copy with samples it could not read may
        // show garbage over a stretch: it is left to the keeper.
        const bool sound = leftFingerprint.unreadableSamples == 0 && rightFingerprint.unreadableSamples == 0;
        const FramePairs aligned = alignedFramePairs(leftFingerprint, rightFingerprint);
        if ((sound && copyModelOf(judged.pairs, moments).differentVideos()) || judged.ownFiguresThroughout ||
            foregroundsOfTheirOwn(judged.pairs, moments, decision.durationDelta <= nearLengths) >=
                fewestDifferentForegrounds ||
            ownPicturesAtOneMoment(judged.pairs, moments) || otherColoursAtOneMoment(judged.pairs, moments) ||
            ownPartsThroughout(judged.pairs, moments) ||
            (sound && thingLooksOtherwiseThroughout(judged.pairs, moments, aligned))) {
            return verdict(MatchKind::different, confidence, result.visual, result.temporal,
                           "Each video shows something the other does not.");
        }
        if (sound && (otherPicturesOverAStretch(judged.pairs, moments) || differenceGrowingOneWay(judged.pairs))) {
            return verdict(MatchKind::different, confidence, result.visual, result.temporal,
                           "One video shows other pictures over a stretch.");
        }
        // Judged on the pictures as the videos show them: a curve bringing two near even pictures
        // together flattens their grain.
        if (fineGrainDisagrees(aligned)) {
            return verdict(MatchKind::different, confidence, result.visual, result.temporal,
                           "The pictures are too fine for the fingerprints to tell these videos apart.");
        }
    }
    if (result.visual >= sameVisual && result.temporal >= sameTemporal) {
        // Samples a copy could not read say nothing of the moments it shows.
        const bool readable = leftFingerprint.unreadableSamples == 0 && rightFingerprint.unreadableSamples == 0;
        decision.paceChanged = lengthDifference > 0 && readable &&
                               oneSpanAtTwoPaces(judged.pairs, left.metadata.duration > right.metadata.duration);
        // Copies at one pace may still each lack an end the other shows (cut at opposite ends),
        // which lengths that agree tell nothing of; ends two frames of each apart are within what
        // lengths are told apart by.
        const double ends = std::max(0.1, 2 * (frameDuration(left.metadata) + frameDuration(right.metadata)));
        decision.endsApart = !decision.paceChanged && readable &&
                             SpanOffset::endsApart(judgedLeft, judgedRight, oneFrameDuration(left.metadata, right.metadata), ends);
        return verdict(MatchKind::same, confidence, result.visual, result.temporal,
                       "High visual similarity with coherent timestamps. Audio confirmation is reserved for phase 2.");
    }
    if (result.visual >= probableVisual && result.temporal >= probableTemporal) {
        return verdict(MatchKind::probable, confidence, result.visual, result.temporal,
                       "Strong visual similarity, but below the conservative duplicate threshold.");
    }
    // A low verdict keeps its computed confidence and scores.
    return verdict(MatchKind::different, confidence, result.visual, result.temporal,
                   "Visual or temporal score is too low.");
}

MatchDecision MatchEngine::decideWithoutFullVerification(const VideoAsset& left, const VideoAsset& right) const {
    MatchDecision decision = decide(left, right);
    if (decision.kind == MatchKind::same) {
        decision.kind = MatchKind::probable;
        decision.paceChanged = false;
        decision.endsApart = false;
        decision.confidence = std::min(decision.confidence, unverifiedConfidenceCap);
        decision.explanation =
            L10n::tr("Full visual verification could not be completed; review this probable match manually.");
    }
    return decision;
}

} // namespace veradon
