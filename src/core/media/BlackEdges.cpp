#include "core/media/BlackEdges.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/media/VisualFingerprintError.hpp"
#include "platform/media/VideoFile.hpp"

namespace veradon {
namespace {

// Pictures are judged small: the gray picture is 32 × 32 whatever the size decoded.
constexpr int kPictureSide = 64;
// At most this many pictures are looked at to find one edge: enough to halve a stretch of two hours
// down to a frame, and a bound on the work for a file whose pictures alternate.
constexpr int kMaximumSteps = 24;

// Black lifted by a grade lies below this mean; a standard deviation of 4 levels is as even as
// compression leaves black.
constexpr float kDarkestBlack = 51;
constexpr float kMostUnevenBlack = 16;
// A picture brighter on average than its own black by at most this share of what a picture that
// shows something there stands above it is black: so every copy of a fade reads black from the same
// point of it, however its levels were graded; and by at most this many levels, as compression
// leaves black padding.
constexpr float kShareAboveOwnBlack = 0.02f;
constexpr float kLeastAboveOwnBlack = 0.5f;
// A sample brighter on average than its own black by more than this, or uneven, shows something:
// the search for a black edge starts from it, and the share above is taken of it.
constexpr float kShownAboveOwnBlack = 2;

using Shade = BlackEdges::Shade;

// The picture shown at `seconds`, or the first one after it within a frame; none when the file gives
// no sound picture there.
std::optional<Shade> lookAt(VideoFile& file, double seconds, double frame, const ImageHasher& hasher) {
    const std::optional<VideoFrame> picture = file.frameAt(std::max(0.0, seconds), 0, frame, kPictureSide, kPictureSide);
    if (!picture || picture->damaged) return std::nullopt;
    try {
        const ImageHashResult hashed = hasher.phash(picture->image);
        return Shade{picture->time, hashed.lumaMean, hashed.lumaVariance};
    } catch (const VisualFingerprintError&) {
        return std::nullopt;
    }
}

// Narrows the stretch between `ownBlack` and `shown`, a picture at that end that is not black
// beside it, down to a frame and returns the time of the later of the two: where the last picture
// that shows something ends (a black end), or where the first one begins (a black start).
double edgeBetween(VideoFile& file, const Shade& ownBlack, const Shade& shown, double frame, const ImageHasher& hasher) {
    double black = ownBlack.time;
    double content = shown.time;
    for (int step = 0; step < kMaximumSteps && std::abs(content - black) > 1.5 * frame; ++step) {
        const auto look = lookAt(file, (black + content) / 2, frame, hasher);
        if (!look || look->time <= std::min(black, content) || look->time >= std::max(black, content)) break;
        (BlackEdges::isBlackAs(*look, ownBlack, shown) ? black : content) = look->time;
    }
    return std::max(black, content);
}

// Whether `sample` shows something beside `ownBlack`, clearly enough to judge a fade by.
bool showsSomething(const Shade& sample, const Shade& ownBlack) {
    return sample.lumaMean > ownBlack.lumaMean + kShownAboveOwnBlack || sample.lumaVariance > kMostUnevenBlack;
}

} // namespace

bool BlackEdges::isOwnBlack(const Shade& picture) {
    return picture.lumaMean <= kDarkestBlack && picture.lumaVariance <= kMostUnevenBlack;
}

bool BlackEdges::isBlackAs(const Shade& picture, const Shade& ownBlack, const Shade& shown) {
    const float above = std::max(kLeastAboveOwnBlack, kShareAboveOwnBlack * (shown.lumaMean - ownBlack.lumaMean));
    return picture.lumaMean <= ownBlack.lumaMean + above && picture.lumaVariance <= kMostUnevenBlack;
}

std::vector<BlackEdges::Shade> BlackEdges::shades(const std::map<std::int64_t, FrameHash>& frameMap,
                                                  const std::map<double, UpcomingSampleCache::Outcome>& outcomes) {
    std::vector<Shade> found;
    for (const auto& [key, frame] : frameMap) found.push_back(Shade{frame.time, frame.lumaMean, frame.lumaVariance});
    for (const auto& [requested, outcome] : outcomes) {
        if (outcome.kind == UpcomingSampleCache::Outcome::Kind::decoded && outcome.hash)
            found.push_back(Shade{outcome.frameTime, outcome.hash->lumaMean, outcome.hash->lumaVariance});
    }
    std::sort(found.begin(), found.end(), [](const Shade& a, const Shade& b) { return a.time < b.time; });
    return found;
}

BlackEdges::Content BlackEdges::content(VideoFile& file, const PictureEnds& ends, const std::vector<Shade>& samples,
                                         const ImageHasher& hasher) {
    const double moving = ends.movingEnd - ends.movingStart;
    const Content whole =
        moving > 0 ? Content{moving, ends.movingEnd, true, ends.movingStart, true} : Content{ends.end, ends.end, false, 0, false};
    if (samples.empty() || !(ends.end > 0)) return whole;
    const double rate = file.info().frameRate;
    const double frame = rate > 0 ? 1.0 / rate : 1.0 / 25;

    double end = ends.end;
    // Past the end of the data the last picture answers.
    if (const auto last = lookAt(file, ends.end + frame / 2, frame, hasher); last && isOwnBlack(*last)) {
        const auto before = std::find_if(samples.rbegin(), samples.rend(), [&](const Shade& sample) {
            return sample.time < last->time && showsSomething(sample, *last);
        });
        if (before != samples.rend()) end = edgeBetween(file, *last, *before, frame, hasher);
    }
    double start = 0;
    if (const auto first = lookAt(file, 0, frame, hasher); first && isOwnBlack(*first)) {
        const auto after = std::find_if(samples.begin(), samples.end(), [&](const Shade& sample) {
            return sample.time > first->time && showsSomething(sample, *first);
        });
        if (after != samples.end()) start = edgeBetween(file, *first, *after, frame, hasher);
    }
    const bool heldEnd = ends.movingEnd <= end;
    const bool heldStart = ends.movingStart >= start;
    end = std::min(end, ends.movingEnd);
    start = std::max(start, ends.movingStart);
    return end > start ? Content{end - start, end, heldEnd, start, heldStart} : whole;
}

} // namespace veradon
