#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/MatchingFixtures.hpp"
#include "core/matching/SpanOffset.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"

namespace veradon {
namespace {

constexpr double kRate = 25;
constexpr double kFrame = 1 / kRate;
constexpr double kMargin = 4 * kFrame; // two frames of each of two copies at 25 fps

// A source whose picture drifts `speed` cycles of a 32-pixel grating a second (0 for a still
// scene), from `movesFrom` to `movesUntil` seconds (held before and after; 0 and ∞ for throughout),
// in steps of `step` seconds (0 for smoothly): a screen recording's text comes word by word.
struct Scene {
    double speed = 0;
    double movesFrom = 0;
    double movesUntil = std::numeric_limits<double>::infinity();
    double step = 0;
    // The grating's phase, in cycles, at `time` seconds of the source.
    double phaseAt(double time) const {
        double moving = std::clamp(time, movesFrom, movesUntil) - movesFrom;
        if (step > 0) moving = std::floor(moving / step) * step;
        return speed * moving;
    }
};

// A copy of a source: the stretch from `start` seconds of it, `length` seconds long.
struct Copy {
    double start, length;
    // Levels of coding noise at its first picture, falling to none `refinedBy` seconds in: a starved
    // copy coded from nothing refines its pictures as it goes on.
    int startNoise = 0;
    double refinedBy = 1;
};

// `copy` of `scene`, sampled at the extractor's 48 positions on frames of 25 per second, with a
// coding noise of a level or two of its own (`seed`).
VisualFingerprint copyOf(const Copy& copy, const Scene& scene, unsigned seed) {
    const double length = copy.length;
    std::vector<FrameHash> frames;
    std::uint32_t noise = seed * 2654435761u + 1;
    for (const double position : VisualFingerprintExtractor::samplePositions(48)) {
        const double time = std::floor(position * length * kRate) / kRate;
        FrameHash frame = test::grayFrame(position, 0);
        frame.time = time;
        std::vector<std::uint8_t> pixels(FrameHash::kGrayByteCount);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double x = static_cast<double>(i % 32) / 32.0 + static_cast<double>(i / 32) / 96.0;
            const int spread = static_cast<int>(std::lround(copy.startNoise * std::max(0.0, 1 - time / copy.refinedBy)));
            const double rough = spread > 0 ? static_cast<double>(noise % static_cast<std::uint32_t>(2 * spread + 1)) - spread : 0;
            const double level = 128 + 70 * std::sin(2 * std::numbers::pi * (x + scene.phaseAt(copy.start + time))) +
                                 static_cast<double>(noise >> 30) - 1.5 + rough;
            pixels[i] = static_cast<std::uint8_t>(std::lround(level));
        }
        frame.grayBytes = std::move(pixels);
        frames.push_back(std::move(frame));
    }
    VisualFingerprint fingerprint = test::fingerprintOf(std::move(frames), 48, length);
    fingerprint.pictureLength = length;
    return fingerprint;
}

// Two copies of one source, each a stretch of it: whether each lacks an end the other shows is read
// from their samples alone, whichever is named first.
TEST(SpanOffset, CopiesCutAtOppositeEndsEachLackAnEnd) {
    struct Case {
        std::string name;
        Copy left, right;
        Scene scene;
        bool endsApart;
    };
    const Case cases[] = {
        {"cut 0.2 s at opposite ends, one length", {0.2, 3.8}, {0, 3.8}, {0.25}, true},
        {"the longer copy starts later", {0.2, 3.8}, {0, 3.6}, {0.25}, true},
        {"cut 0.6 s at opposite ends of 12 s", {0.6, 11.4}, {0, 11.4}, {0.05}, true},
        {"one copy cut at its start", {0.2, 3.8}, {0, 4.0}, {0.25}, false},
        {"one copy cut at its end", {0, 3.8}, {0, 4.0}, {0.25}, false},
        {"one copy cut at both ends", {0.2, 3.6}, {0, 4.0}, {0.25}, false},
        {"two encodings of one stretch", {0, 3.8}, {0, 3.8}, {0.25}, false},
        {"two frames apart, as lengths are told apart", {2 * kFrame, 3.8}, {0, 3.8}, {0.25}, false},
        {"a still scene cut at opposite ends", {0.2, 3.8}, {0, 3.8}, {0}, false},
        // Every 0.4 s the picture comes back: at that offset it is as alike as at none.
        {"two encodings of a looping scene", {0, 3.8}, {0, 3.8}, {2.5}, false},
        // Samples over a minute lie a second or more apart: each one's offset is read between the
        // other copy's samples around it.
        {"cut 0.6 s at opposite ends of a minute", {0.6, 59.4}, {0, 59.4}, {0.02}, true},
        {"cut 0.3 s at opposite ends of a minute", {0.3, 59.7}, {0, 59.7}, {0.02}, true},
        {"two encodings of a minute", {0, 60}, {0, 60}, {0.02}, false},
        {"a minute and a copy cut 0.6 s at its start", {0.6, 59.4}, {0, 60}, {0.02}, false},
        {"a minute and a copy cut 0.6 s at its end", {0, 59.4}, {0, 60}, {0.02}, false},
        {"a still minute cut at opposite ends", {0.6, 59.4}, {0, 59.4}, {0}, false},
        // Samples that lie one offset apart lie over one stretch of the copies: where a copy's noise
        // falls as it goes on, pairs that lie over its later pictures are more alike at any offset
        // than all pairs at none.
        {"a still scene beside a copy refining its pictures", {0, 8.5, 64, 2}, {0, 8.5}, {0}, false},
        {"a screen recording beside a copy refining its pictures", {0, 8.5, 16, 4}, {0, 8.52}, {0, 0.8, 7.6, 0.3}, false},
        {"cut 0.2 s at opposite ends, one copy refining its pictures", {0.2, 3.8, 16, 2}, {0, 3.8}, {0.25}, true},
    };
    for (const Case& c : cases) {
        const VisualFingerprint left = copyOf(c.left, c.scene, 1);
        const VisualFingerprint right = copyOf(c.right, c.scene, 2);
        EXPECT_EQ(SpanOffset::endsApart(left, right, kFrame, kMargin), c.endsApart) << c.name;
        EXPECT_EQ(SpanOffset::endsApart(right, left, kFrame, kMargin), c.endsApart) << c.name << ", named the other way";
    }
}

// Samples counted from another start than the video's first picture say nothing of where a copy's
// pictures lie.
TEST(SpanOffset, FingerprintsOffTheVideosOwnTimelineTellNothing) {
    VisualFingerprint left = copyOf({0.2, 3.8}, {0.25}, 1);
    const VisualFingerprint right = copyOf({0, 3.8}, {0.25}, 2);
    ASSERT_TRUE(SpanOffset::endsApart(left, right, kFrame, kMargin));
    left.onVideoTimeline = false;
    EXPECT_FALSE(SpanOffset::endsApart(left, right, kFrame, kMargin));
}

} // namespace
} // namespace veradon
