#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "support/MatchingFixtures.hpp"
#include "core/matching/FingerprintSummary.hpp"
#include "core/matching/FingerprintSummaryRows.hpp"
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

// A picture of brightness `level` with per-pixel noise; with `tiled`, each 8 × 8 tile of the 32 × 32
// picture lies up to 80 levels off `level`, so the picture has a layout and not just a brightness.
FrameHash noisyFrame(double position, int level, int noise, std::mt19937& random, bool tiled = false) {
    FrameHash frame = test::grayFrame(position, 0);
    std::uniform_int_distribution<int> delta(-noise, noise);
    std::uniform_int_distribution<int> tileDelta(-80, 80);
    std::array<int, 16> tiles{};
    if (tiled) {
        for (auto& tile : tiles) tile = tileDelta(random);
    }
    auto& bytes = *frame.grayBytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int tile = tiles[(i / 32 / 8) * 4 + (i % 32) / 8];
        bytes[i] = static_cast<std::uint8_t>(std::clamp(level + tile + delta(random), 0, 255));
    }
    frame.hash = random();
    return frame;
}

// A 32 × 32 picture drawn by `level(x, y)`.
template <typename Level>
FrameHash drawnFrame(double position, Level level) {
    FrameHash frame = test::grayFrame(position, 0);
    for (std::size_t i = 0; i < frame.grayBytes->size(); ++i) {
        (*frame.grayBytes)[i] = static_cast<std::uint8_t>(level(int(i % 32), int(i / 32)));
    }
    return frame;
}

VisualFingerprint drawnFingerprint(int samples, const std::function<int(int, int, int)>& level) {
    std::vector<FrameHash> frames;
    for (int i = 0; i < samples; ++i) {
        frames.push_back(drawnFrame(double(i) / samples, [&](int x, int y) { return level(i, x, y); }));
    }
    return test::fingerprintOf(std::move(frames), samples);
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
        const bool tiled = percent(random) < 50;
        for (int i = 0; i < samples; ++i) {
            const double position = double(i) / samples;
            const int base = level(random);
            left.push_back(noisyFrame(position, base, 20, random, tiled));
            // The right frame: the left picture with every level moved by up to ±change, or another one.
            const int otherLevel = level(random);
            FrameHash other = noisyFrame(position, otherLevel, 20, random, tiled);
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

// Copies whose frames lie steps of a fade apart (each picture scaled toward black by its own factor,
// some beyond a fade step, with noise), and other pictures: the fade-levelled score is never
// reached where its bound says it cannot be, and the bound lets through fade steps that the plain
// bound turns away while still turning other pictures away.
TEST(FingerprintSummary, TheFadeBoundNeverRejectsAPairThatReachesTheFadeLevelledScore) {
    std::mt19937 random(23);
    std::uniform_int_distribution<int> level(40, 200);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_real_distribution<double> gain(0.4, 1.0);
    int rejected = 0;
    int reachedOnlyLevelled = 0;
    for (int round = 0; round < 400; ++round) {
        const int samples = std::array{5, 24}[static_cast<std::size_t>(percent(random) % 2)];
        const int fadedShare = std::array{0, 20, 60, 100}[static_cast<std::size_t>(percent(random) % 4)];
        std::vector<FrameHash> left;
        std::vector<FrameHash> right;
        for (int i = 0; i < samples; ++i) {
            const double position = double(i) / samples;
            left.push_back(noisyFrame(position, level(random), 20, random, true));
            FrameHash other = noisyFrame(position, level(random), 20, random, true);
            if (percent(random) < 85) {
                const double factor = percent(random) < fadedShare ? gain(random) : 1.0;
                std::uniform_int_distribution<int> noise(-2, 2);
                std::vector<std::uint8_t> bytes = *left.back().grayBytes;
                for (auto& byte : bytes)
                    byte = static_cast<std::uint8_t>(std::clamp(int(std::lround(byte * factor)) + noise(random), 0, 255));
                other.grayBytes = std::move(bytes);
            }
            right.push_back(std::move(other));
        }
        const auto a = test::fingerprintOf(left, samples);
        const auto b = test::fingerprintOf(right, samples);
        for (const auto& t : {probeMatch, visualPair}) {
            const bool actual = reaches(MatchEngine::fadeLevelledScore(a, b), t);
            const bool possible = FingerprintSummary::fadeStepsMayReach(FingerprintSummary(a), FingerprintSummary(b),
                                                                        t.visual, t.temporal, t.pairs);
            if (actual) {
                EXPECT_TRUE(possible) << "round " << round;
                if (!mayReach(a, b, t)) ++reachedOnlyLevelled;
            }
            if (!possible) ++rejected;
        }
    }
    EXPECT_GT(reachedOnlyLevelled, 50);
    EXPECT_GT(rejected, 100);
}

TEST(FingerprintSummary, TellsDifferentBrightnessApartAndCountsPairs) {
    const auto dark = test::uniformFingerprint(24, 60);
    const auto bright = test::uniformFingerprint(24, 200);
    EXPECT_FALSE(mayReach(dark, bright, visualPair));
    EXPECT_TRUE(mayReach(dark, dark, visualPair));
    // Equal sums say nothing about the pictures: the full score decides.
    EXPECT_TRUE(mayReach(dark, test::uniformFingerprint(24, 61), visualPair));

    // Pictures of one brightness laid out differently: mirrored halves, and two textures of equal
    // density whose pixels mostly differ.
    const auto leftLit = drawnFingerprint(24, [](int, int x, int) { return x < 16 ? 200 : 40; });
    const auto rightLit = drawnFingerprint(24, [](int, int x, int) { return x < 16 ? 40 : 200; });
    EXPECT_FALSE(mayReach(leftLit, rightLit, probeMatch));
    EXPECT_FALSE(mayReach(leftLit, rightLit, visualPair));
    EXPECT_TRUE(mayReach(leftLit, leftLit, probeMatch));
    std::mt19937 random(5);
    const auto texture = [&random](unsigned seed) {
        random.seed(seed);
        return drawnFingerprint(24, [&random](int, int, int) { return random() % 2 ? 230 : 20; });
    };
    EXPECT_FALSE(mayReach(texture(1), texture(2), probeMatch));
    EXPECT_TRUE(mayReach(texture(1), texture(1), probeMatch));

    const auto two = test::fingerprintOf({test::grayFrame(0.2, 60), test::grayFrame(0.4, 60)}, 5);
    EXPECT_FALSE(mayReach(two, two, probeMatch));
    EXPECT_TRUE(mayReach(two, two, visualPair));
    const VisualFingerprint none = VisualFingerprint::empty(10);
    EXPECT_FALSE(mayReach(none, none, visualPair));
}

// The hash screen of copies with another tone: frames agree where their hashes lie within 8 bits,
// or where both have pictures whose blocks clearly above the median block are nearly the same
// ones, however far apart their hashes. A tone map from HDR moves a copy's hashes further than other
// tone changes do but keeps that order; so does a washed-out copy of a title card over grainy
// black, whose grain puts the blocks of the black around the words above or below the median as it
// falls. Pictures laid out otherwise (the mirror image, words elsewhere), flat pictures (no block
// above the median), and frames without pictures whose hashes lie beyond 8 bits, do not agree;
// flat pictures among pictures in order say nothing, frames without pictures do. A side with fewer
// samples than the pairs asked for agrees on as many as it holds, all paired with the other's.
// The rows of summaries sampled at one set of positions answer as the summaries do.
TEST(FingerprintSummary, HashesAgreeOverAChangeOfToneByTheOrderOfTheirBlocks) {
    // A picture of hills lit from the left, drawn in 24 samples that drift to the right.
    const auto hills = [](int i, int x, int y) { return 40 + 4 * x + int(40 * std::sin((x + i) / 3.0) * std::sin(y / 5.0)); };
    // The same pictures through a curve that darkens shadows and lifts highlights.
    const auto toneMapped = [&](int i, int x, int y) { return int(255 * std::pow(hills(i, x, y) / 255.0, 1.6)); };
    // With the frames' hashes set to `hash`.
    const auto hashed = [](VisualFingerprint fingerprint, std::uint64_t hash) {
        for (auto& frame : fingerprint.frames) frame.hash = hash;
        return fingerprint;
    };
    const auto hashOnly = [](std::uint64_t hash) {
        std::vector<FrameHash> frames;
        for (int i = 0; i < 24; ++i) frames.push_back(test::hashFrame(i / 24.0, hash));
        return test::fingerprintOf(std::move(frames), 24);
    };
    const std::uint64_t twelveBits = 0xFFF;
    // White words over grainy black, at rows 14...17 or elsewhere, and a washed-out copy's gray over
    // other grain.
    const auto titleCard = [](int top) {
        return [=](int i, int x, int y) {
            const bool word = y >= top && y < top + 4 && x >= 6 && x < 26;
            return word ? 200 : 4 + (x * 7 + y * 13 + i * 5) % 5 - 2;
        };
    };
    const auto washedOut = [&](int i, int x, int y) {
        return 60 + int(0.6 * (titleCard(14)(i, x, y) - 4)) + (x * 11 + y * 3 + i) % 5 - 2;
    };
    const std::uint64_t manyBits = 0x3FFFFF;
    // With every third frame flat (a picture of grain without an order), or without a picture, its
    // hash `hash`.
    const auto everyThird = [](VisualFingerprint fingerprint, std::uint64_t hash, bool picture) {
        for (std::size_t i = 0; i < fingerprint.frames.size(); i += 3) {
            const double position = fingerprint.frames[i].position;
            fingerprint.frames[i] = picture ? drawnFrame(position, [](int x, int y) { return 20 + (x * 7 + y * 13) % 3; })
                                            : test::hashFrame(position, hash);
            fingerprint.frames[i].hash = hash;
        }
        return fingerprint;
    };
    const struct {
        const char* name;
        VisualFingerprint left, right;
        bool agree;
    } cases[] = {
        {"a tone map, hashes 12 bits apart", hashed(drawnFingerprint(24, hills), 0), hashed(drawnFingerprint(24, toneMapped), twelveBits), true},
        {"a tone map, hashes 22 bits apart", hashed(drawnFingerprint(24, hills), 0), hashed(drawnFingerprint(24, toneMapped), manyBits), true},
        {"a washed-out title card, hashes 22 bits apart", hashed(drawnFingerprint(24, titleCard(14)), 0),
         hashed(drawnFingerprint(24, washedOut), manyBits), true},
        {"a title card with words elsewhere, hashes 22 bits apart", hashed(drawnFingerprint(24, titleCard(14)), 0),
         hashed(drawnFingerprint(24, titleCard(22)), manyBits), false},
        {"the mirror image, hashes 12 bits apart", hashed(drawnFingerprint(24, hills), 0),
         hashed(drawnFingerprint(24, [&](int i, int x, int y) { return hills(i, 31 - x, y); }), twelveBits), false},
        {"the mirror image, hashes 8 bits apart", hashed(drawnFingerprint(24, hills), 0),
         hashed(drawnFingerprint(24, [&](int i, int x, int y) { return hills(i, 31 - x, y); }), 0xFF), true},
        {"flat pictures of other levels, hashes 12 bits apart", hashed(drawnFingerprint(24, [](int, int, int) { return 40; }), 0),
         hashed(drawnFingerprint(24, [](int, int, int) { return 200; }), twelveBits), false},
        {"no pictures, hashes 9 bits apart", hashOnly(0), hashOnly(0x1FF), false},
        {"no pictures, hashes 8 bits apart", hashOnly(0), hashOnly(0xFF), true},
        {"a tone map with every third picture flat, those hashes 22 bits apart",
         everyThird(hashed(drawnFingerprint(24, hills), 0), 0, true),
         everyThird(hashed(drawnFingerprint(24, toneMapped), twelveBits), manyBits, true), true},
        {"a tone map with every third frame without a picture, those hashes 22 bits apart",
         everyThird(hashed(drawnFingerprint(24, hills), 0), 0, false),
         everyThird(hashed(drawnFingerprint(24, toneMapped), twelveBits), manyBits, false), false},
        {"a tone map at the one sample one side holds of the other's three",
         hashed(drawnFingerprint(3, hills), 0), hashed(drawnFingerprint(1, toneMapped), twelveBits), true},
        {"a tone map at one sample of three and four that lie elsewhere",
         hashed(drawnFingerprint(3, hills), 0), hashed(drawnFingerprint(4, toneMapped), twelveBits), false},
    };
    for (const auto& c : cases) {
        const FingerprintSummary left(c.left);
        const FingerprintSummary right(c.right);
        EXPECT_EQ(FingerprintSummary::hashesMayAgree(left, right, 0.8, 3), c.agree) << c.name;
        EXPECT_EQ(FingerprintSummary::hashesMayAgree(right, left, 0.8, 3), c.agree) << c.name;
        // Rows of summaries sampled at other positions leave the answer to the summaries.
        if (c.left.frames.size() != c.right.frames.size()) continue;
        const FingerprintSummaryRows rows({&left, &right});
        EXPECT_EQ(rows.hashesMayAgree(0, 1, 0.8), c.agree) << c.name;
    }
}

// A dark picture of two levels close together under a bright band, through a curve that crushes
// its shadows: the margin above the median that keeps grain out of the order spans more of the
// picture's levels in the copy than in the picture, so the dark blocks of the brighter level lie
// above the median in one and not in the other, while the blocks keep their ranks. The copy passes
// the screens on the ranks of its blocks; the same picture with the band moved to the bottom does not.
TEST(FingerprintSummary, HashesAgreeOverACurveThatCrushesShadowsByTheRanksOfTheirBlocks) {
    // 34 blocks at level 20 and 14 at level 24, which move with the sample, under two rows of blocks
    // at 120, at `bandTop` (in blocks).
    const auto darkGround = [](int bandTop) {
        return [=](int i, int x, int y) {
            const int bx = x / 4;
            const int by = y / 4;
            if (by >= bandTop && by < bandTop + 2) return 120;
            return (bx + by + i) % 3 == 0 && bx != 7 ? 24 : 20;
        };
    };
    const auto crushed = [](const std::function<int(int, int, int)>& level) {
        return [=](int i, int x, int y) { return int(255 * std::pow(level(i, x, y) / 255.0, 1.6)); };
    };
    const auto hashed = [](VisualFingerprint fingerprint, std::uint64_t hash) {
        for (auto& frame : fingerprint.frames) frame.hash = hash;
        return fingerprint;
    };
    const std::uint64_t manyBits = 0x3FFFFF;
    const struct {
        const char* name;
        VisualFingerprint left, right;
        bool agree;
    } cases[] = {
        {"the shadows crushed", hashed(drawnFingerprint(24, darkGround(0)), 0),
         hashed(drawnFingerprint(24, crushed(darkGround(0))), manyBits), true},
        {"the shadows crushed, the band at the bottom", hashed(drawnFingerprint(24, darkGround(0)), 0),
         hashed(drawnFingerprint(24, crushed(darkGround(6))), manyBits), false},
    };
    for (const auto& c : cases) {
        const FingerprintSummary left(c.left);
        const FingerprintSummary right(c.right);
        EXPECT_EQ(FingerprintSummary::hashesMayAgree(left, right, 0.8, 3), c.agree) << c.name;
        EXPECT_EQ(FingerprintSummary::hashesMayAgree(right, left, 0.8, 3), c.agree) << c.name;
        EXPECT_EQ(MatchEngine::probeScreenMayPass(left, right), c.agree) << c.name;
        EXPECT_EQ(MatchEngine::candidateScreenMayPass(left, right), c.agree) << c.name;
    }
}

} // namespace
} // namespace veradon
