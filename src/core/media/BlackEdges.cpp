#include "core/media/BlackEdges.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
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

struct Look {
    double time = 0;
    bool black = false;
};

// The picture shown at `seconds`, or the first one after it within a frame; none when the file gives
// no sound picture there.
std::optional<Look> lookAt(VideoFile& file, double seconds, double frame, const ImageHasher& hasher) {
    const std::optional<VideoFrame> picture = file.frameAt(std::max(0.0, seconds), 0, frame, kPictureSide, kPictureSide);
    if (!picture || picture->damaged) return std::nullopt;
    try {
        const ImageHashResult hashed = hasher.phash(picture->image);
        return Look{picture->time, BlackEdges::isBlack(hashed.lumaMean, hashed.lumaVariance)};
    } catch (const VisualFingerprintError&) {
        return std::nullopt;
    }
}

// Narrows the stretch between a black picture and one that is not down to a frame and returns the
// time of the later of the two: where the last picture that shows something ends (a black end), or
// where the first one begins (a black start).
double edgeBetween(VideoFile& file, double black, double content, double frame, const ImageHasher& hasher) {
    for (int step = 0; step < kMaximumSteps && std::abs(content - black) > 1.5 * frame; ++step) {
        const auto look = lookAt(file, (black + content) / 2, frame, hasher);
        if (!look || look->time <= std::min(black, content) || look->time >= std::max(black, content)) break;
        (look->black ? black : content) = look->time;
    }
    return std::max(black, content);
}

} // namespace

bool BlackEdges::isBlack(float lumaMean, float lumaVariance) { return lumaMean <= 16 && lumaVariance <= 16; }

std::vector<double> BlackEdges::contentTimes(const std::map<std::int64_t, FrameHash>& frameMap,
                                             const std::map<double, UpcomingSampleCache::Outcome>& outcomes) {
    std::vector<double> times;
    for (const auto& [key, frame] : frameMap) {
        if (!isBlack(frame.lumaMean, frame.lumaVariance)) times.push_back(frame.time);
    }
    for (const auto& [requested, outcome] : outcomes) {
        if (outcome.kind == UpcomingSampleCache::Outcome::Kind::decoded && outcome.hash &&
            !isBlack(outcome.hash->lumaMean, outcome.hash->lumaVariance)) {
            times.push_back(outcome.frameTime);
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

BlackEdges::Content BlackEdges::content(VideoFile& file, const PictureEnds& ends, const std::vector<double>& contentTimes,
                                         const ImageHasher& hasher) {
    const double moving = ends.movingEnd - ends.movingStart;
    const Content whole = moving > 0 ? Content{moving, ends.movingEnd, true} : Content{ends.end, ends.end, false};
    if (contentTimes.empty() || !(ends.end > 0)) return whole;
    const double rate = file.info().frameRate;
    const double frame = rate > 0 ? 1.0 / rate : 1.0 / 25;

    double end = ends.end;
    // Past the end of the data the last picture answers.
    if (const auto last = lookAt(file, ends.end + frame / 2, frame, hasher); last && last->black) {
        const auto before = std::lower_bound(contentTimes.begin(), contentTimes.end(), last->time);
        if (before != contentTimes.begin()) end = edgeBetween(file, last->time, *std::prev(before), frame, hasher);
    }
    double start = 0;
    if (const auto first = lookAt(file, 0, frame, hasher); first && first->black) {
        const auto after = std::upper_bound(contentTimes.begin(), contentTimes.end(), first->time);
        if (after != contentTimes.end()) start = edgeBetween(file, first->time, *after, frame, hasher);
    }
    const bool held = ends.movingEnd <= end;
    end = std::min(end, ends.movingEnd);
    start = std::max(start, ends.movingStart);
    return end > start ? Content{end - start, end, held} : whole;
}

} // namespace veradon
