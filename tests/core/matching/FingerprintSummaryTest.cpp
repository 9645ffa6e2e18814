#include <gtest/gtest.h>

#include <random>

#include "support/MatchingFixtures.hpp"
#include "core/matching/FingerprintSummary.hpp"
#include "core/matching/MatchEngine.hpp"

namespace veradon {
namespace {

struct Thresholds {
    std::int64_t pairs;
    double visual, temporal;
};
constexpr Thresholds probeMatch{3, 0.96, 0.80};
constexpr Thresholds visualPair{0, 0.96, 0.75};

bool reaches(const MatchEngine::Score& score, const Thresholds& t) {
    return score.comparedPairs >= t.pairs && score.visual >= t.visual && score.temporal >= t.temporal;
}

bool mayReach(const VisualFingerprint& a, const VisualFingerprint& b, const Thresholds& t) {
    return FingerprintSummary::mayReach(FingerprintSummary(a), FingerprintSummary(b), t.visual, t.temporal, t.pairs);
}

// A picture of brightness `level` with per-pixel noise.
FrameHash noisyFrame(double position, int level, int noise, std::mt19937& random) {
    FrameHash frame = test::grayFrame(position, 0);
    std::uniform_int_distribution<int> delta(-noise, noise);
    for (auto& byte : *frame.grayBytes) byte = static_cast<std::uint8_t>(std::clamp(level + delta(random), 0, 255));
    frame.hash = random();
    return frame;
}

// Fingerprints like the extractor's and odd ones: missing and repeated positions, dull frames,
// frames without pictures, copies with small changes.
TEST(FingerprintSummary, NeverRejectsAPairThatReachesTheScore) {
    std::mt19937 random(17);
    std::uniform_int_distribution<int> level(10, 240);
    std::uniform_int_distribution<int> percent(0, 99);
    int rejected = 0;
    int reached = 0;
    for (int round = 0; round < 600; ++round) {
        const int samples = std::array{5, 24, 48}[static_cast<std::size_t>(percent(random) % 3)];
        std::vector<FrameHash> left;
        std::vector<FrameHash> right;
        const int change = std::array{0, 2, 6, 20, 60}[static_cast<std::size_t>(percent(random) % 5)];
        for (int i = 0; i < samples; ++i) {
            const double position = double(i) / samples;
            const int base = level(random);
            left.push_back(noisyFrame(position, base, 20, random));
            // The right frame: the left picture with every level moved by up to ±change, or another one.
            const int otherLevel = level(random);
            FrameHash other = noisyFrame(position, otherLevel, 20, random);
            if (percent(random) < 80) {
                std::uniform_int_distribution<int> delta(-change, change);
                std::vector<std::uint8_t> bytes = *left.back().grayBytes;
                for (auto& byte : bytes)
                    byte = static_cast<std::uint8_t>(std::clamp(int(byte) + delta(random), 0, 255));
                other.grayBytes = std::move(bytes);
                other.hash = left.back().hash;
            }
            if (percent(random) < 5) other.grayBytes.reset(); // compared by hash
            if (percent(random) < 5) other.lumaVariance = 3;  // not informative
            if (percent(random) < 5) continue;                // missing on the right
            if (percent(random) < 5) right.push_back(noisyFrame(position, level(random), 5, random)); // repeated key
            right.push_back(other);
        }
        const auto a = test::fingerprintOf(left, samples);
        const auto b = test::fingerprintOf(right, samples);
        for (const auto& t : {probeMatch, visualPair}) {
            const bool actual = reaches(MatchEngine::score(a, b, 0.96), t);
            const bool possible = mayReach(a, b, t);
            if (actual) {
                ++reached;
                EXPECT_TRUE(possible) << "round " << round;
            }
            if (!possible) ++rejected;
        }
    }
    // Both outcomes occur, so the property is exercised.
    EXPECT_GT(reached, 100);
    EXPECT_GT(rejected, 100);
}

TEST(FingerprintSummary, TellsDifferentBrightnessApartAndCountsPairs) {
    const auto dark = test::uniformFingerprint(24, 60);
    const auto bright = test::uniformFingerprint(24, 200);
    EXPECT_FALSE(mayReach(dark, bright, visualPair));
    EXPECT_TRUE(mayReach(dark, dark, visualPair));
    // Equal sums say nothing about the pictures: the full score decides.
    EXPECT_TRUE(mayReach(dark, test::uniformFingerprint(24, 61), visualPair));

    const auto two = test::fingerprintOf({test::grayFrame(0.2, 60), test::grayFrame(0.4, 60)}, 5);
    EXPECT_FALSE(mayReach(two, two, probeMatch));
    EXPECT_TRUE(mayReach(two, two, visualPair));
    const VisualFingerprint none = VisualFingerprint::empty(10);
    EXPECT_FALSE(mayReach(none, none, visualPair));
}

} // namespace
} // namespace veradon
