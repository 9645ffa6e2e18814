#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <span>

#include "support/MatchingFixtures.hpp"
#include "core/matching/FrameComparison.hpp"
#include "core/matching/MatchEngine.hpp"

namespace veradon {
namespace {

using test::fingerprintOf;
using test::grayFrame;
using test::hashFrame;
using test::makeAsset;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

const char* const exactText = "Byte-for-byte identical file hash.";
const char* const durationText = "Duration differs beyond the v1 full-video tolerance.";
const char* const sameText =
    "High visual similarity with coherent timestamps. Audio confirmation is reserved for phase 2.";
const char* const probableText = "Strong visual similarity, but below the conservative duplicate threshold.";
const char* const lowText = "Visual or temporal score is too low.";
const char* const lookalikeText = "Each video shows something the other does not.";
const char* const tooFineText = "The pictures are too fine for the fingerprints to tell these videos apart.";
const char* const unverifiedText =
    "Full visual verification could not be completed; review this probable match manually.";

VideoMetadata metadata(double duration, double frameRate) {
    VideoMetadata m;
    m.duration = duration;
    m.frameRate = frameRate;
    return m;
}

std::uint64_t lowBits(int count) { return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1; }

// Two 100-frame fingerprints compared by hash whose score is exactly (visual, temporal) =
// (visualPercent / 100, temporalPercent / 100): the strong pairs are identical, the others differ
// in at least 3 bits (similarity below 0.96) and together in 64 × (100 − visualPercent) bits.
std::pair<VisualFingerprint, VisualFingerprint> fingerprintsScoring(int visualPercent, int temporalPercent) {
    const int weak = 100 - temporalPercent;
    const int bits = 64 * (100 - visualPercent);
    std::vector<FrameHash> left;
    std::vector<FrameHash> right;
    for (int i = 0; i < 100; ++i) {
        const double position = i / 100.0;
        int differing = 0;
        if (i >= temporalPercent) {
            const int w = i - temporalPercent;
            differing = bits / weak + (w < bits % weak ? 1 : 0);
        }
        EXPECT_TRUE(i < temporalPercent || (differing >= 3 && differing <= 64)) << "unreachable score";
        left.push_back(hashFrame(position, 0));
        right.push_back(hashFrame(position, lowBits(differing)));
    }
    return {fingerprintOf(left, 48), fingerprintOf(right, 48)};
}

TEST(MatchEngineDuration, ToleranceIsTwoPercentOrOneFrame) {
    struct Case {
        double a, b, rateA, rateB;
        double tolerance;
        bool compatible;
    };
    const Case cases[] = {
        {100, 101.9, 25, 25, 2.038, true},
        {100, 102.1, 25, 25, 2.042, false},
        {101.9, 100, 25, 25, 2.038, true},  // symmetric
        {1.00, 1.03, 0, 0, 1.0 / 30, true}, // no frame rate known: one frame = 1/30 s
        {1.00, 1.04, 0, 0, 1.0 / 30, false},
        {1.00, 1.0 + 1.0 / 30, 0, 0, 1.0 / 30, true}, // exactly one frame apart: the slack absorbs rounding
        {1.00, 1.03, -5, inf, 1.0 / 30, true},        // negative and infinite rates are ignored
        {1.00, 1.03, nan, 0, 1.0 / 30, true},
        {1.00, 1.04, 24, 60, 1.0 / 24, true}, // the slower rate, the longer frame
        {1.00, 1.04, 60, 60, 0.0208, false},  // 2 % of 1.04 s is more than 1/60 s
        {1.00, 1.05, 24, 60, 1.0 / 24, false},
        {1.00, 1.04, 23.976, 0, 1.0 / 23.976, true},
        {0.5, 0.9, 2.5, 0, 0.4, true}, // an odd, very low rate
    };
    for (const auto& c : cases) {
        const auto left = metadata(c.a, c.rateA);
        const auto right = metadata(c.b, c.rateB);
        EXPECT_NEAR(MatchEngine::durationTolerance(left, right), c.tolerance, 1e-12) << c.a << " vs " << c.b;
        EXPECT_EQ(MatchEngine::durationCompatible(left, right), c.compatible) << c.a << " vs " << c.b;
    }
}

// The walks leave out the pairs above longestCompatibleDuration: no compatible duration lies above
// it, and it lies close above the longest compatible one, whichever rule sets the tolerance.
TEST(MatchEngineDuration, LongestCompatibleDurationBoundsEveryCompatiblePair) {
    struct Case {
        double duration, rate, otherRate;
    };
    const Case cases[] = {
        {100, 25, 25},   // 2 % of the longer duration
        {3, 25, 25},     // one frame
        {3, 25, 2},      // the other's slower frame
        {3, 2, 25},      //
        {3, 0, 0},       // no rate known: a frame of the default rate
        {0.5, 24, nan},  //
        {5000, 25, 0.5}, // a two-second frame, still below 2 %
        {1, 0.5, 60},    // a two-second frame
    };
    for (const auto& c : cases) {
        const auto shorter = metadata(c.duration, c.rate);
        auto longer = metadata(c.duration, c.otherRate);
        const double longestFrame = std::max(MatchEngine::frameDuration(shorter), MatchEngine::frameDuration(longer));
        const double limit = MatchEngine::longestCompatibleDuration(c.duration, longestFrame);
        // The longest compatible duration, between a compatible and an incompatible one.
        double low = c.duration;
        double high = 2 * c.duration + 10;
        for (int step = 0; step < 200; ++step) {
            longer.duration = (low + high) / 2;
            (MatchEngine::durationCompatible(shorter, longer) ? low : high) = longer.duration;
        }
        EXPECT_LE(low, limit) << c.duration << " at " << c.rate << " and " << c.otherRate;
        EXPECT_LT(limit - low, 1e-6 * c.duration) << c.duration << " at " << c.rate << " and " << c.otherRate;
    }
}

TEST(MatchEngineDuration, UndefinedDurationIsNeverCompatible) {
    EXPECT_FALSE(MatchEngine::durationCompatible(metadata(nan, 25), metadata(10, 25)));
    EXPECT_FALSE(MatchEngine::durationCompatible(metadata(10, 25), metadata(nan, 25)));
    EXPECT_FALSE(MatchEngine::durationCompatible(metadata(nan, 25), metadata(nan, 25)));
}

TEST(MatchEngineScore, EarlyExitStopsWhenThePerfectRestCannotReachTheBound) {
    // Ten aligned pairs; the listed ones have the given similarity, the others are identical.
    struct Case {
        std::vector<std::pair<int, std::uint8_t>> differences; // pair index, gray difference
        std::optional<double> bound;
        MatchEngine::Score expected;
    };
    const Case cases[] = {
        {{{0, 128}}, 0.96, {1, 0.5, 0}},             // (0.5 + 9) / 10 = 0.95 < 0.96: one pair
        {{{0, 128}}, std::nullopt, {10, 0.95, 0.9}}, // without a bound every pair counts
        {{{0, 128}}, 0.95, {10, 0.95, 0.9}},         // 0.95 is not below 0.95
        {{{3, 128}}, 0.96, {4, 0.875, 0.75}},        // fires at the pair that makes it unreachable
        {{{9, 128}}, 0.96, {10, 0.95, 0.9}},         // the last pair: the full score
        {{}, 0.96, {10, 1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<FrameHash> left;
        std::vector<FrameHash> right;
        for (int i = 0; i < 10; ++i) {
            std::uint8_t difference = 0;
            for (const auto& [index, d] : c.differences) {
                if (index == i) difference = d;
            }
            left.push_back(grayFrame(i / 10.0, 0));
            right.push_back(grayFrame(i / 10.0, difference));
        }
        const auto result = MatchEngine::score(fingerprintOf(left, 24), fingerprintOf(right, 24), c.bound);
        EXPECT_EQ(result.comparedPairs, c.expected.comparedPairs);
        EXPECT_DOUBLE_EQ(result.visual, c.expected.visual);
        EXPECT_DOUBLE_EQ(result.temporal, c.expected.temporal);
        if (c.bound && result.comparedPairs < 10) {
            EXPECT_LT(result.visual, *c.bound);
        }
    }
}

TEST(MatchEngineScore, FramesAreComparedOnSharedPositionKeys) {
    // 0.3333334 and 0.33333341 share the key 333,333; 0.1, 0.5 and 0.7 exist on one side only.
    const auto left = fingerprintOf({grayFrame(0.1, 10), grayFrame(0.3333334, 50), grayFrame(0.5, 10)}, 5);
    const auto right = fingerprintOf({grayFrame(0.33333341, 50), grayFrame(0.7, 200)}, 5);
    EXPECT_EQ(MatchEngine::score(left, right), (MatchEngine::Score{1, 1, 1}));

    // Nearby positions with different keys are not aligned.
    const auto apart = fingerprintOf({grayFrame(0.3333336, 50)}, 5);
    EXPECT_EQ(MatchEngine::score(left, apart).comparedPairs, 0);
}

TEST(MatchEngineScore, TheMostDetailedFrameWinsAKey) {
    struct Case {
        float firstVariance, secondVariance;
        double expectedVisual; // right side is fill 200; first frame fill 100, second fill 200
    };
    const Case cases[] = {
        {50, 80, 1.0},                 // the later frame has more detail
        {80, 50, 1.0 - 100.0 / 256.0}, // the earlier one has
        {60, 60, 1.0 - 100.0 / 256.0}, // a tie keeps the earlier one
    };
    for (const auto& c : cases) {
        const auto left =
            fingerprintOf({grayFrame(0.5, 100, c.firstVariance), grayFrame(0.5, 200, c.secondVariance)}, 5);
        const auto right = fingerprintOf({grayFrame(0.5, 200)}, 5);
        const auto result = MatchEngine::score(left, right);
        EXPECT_EQ(result.comparedPairs, 1);
        EXPECT_DOUBLE_EQ(result.visual, c.expectedVisual) << c.firstVariance << "/" << c.secondVariance;
    }
}

TEST(MatchEngineScore, SimilarityFromGrayPicturesElseFromHashes) {
    FrameHash shortPicture = grayFrame(0.5, 0);
    shortPicture.grayBytes->pop_back(); // 1023 bytes
    shortPicture.hash = 0;
    FrameHash hashOnly = hashFrame(0.5, lowBits(16));
    struct Case {
        const char* name;
        FrameHash left, right;
        double similarity;
    };
    const Case cases[] = {
        {"identical pictures", grayFrame(0.5, 77), grayFrame(0.5, 77), 1.0},
        {"opposite pictures", grayFrame(0.5, 0), grayFrame(0.5, 255), 1.0 - 261120.0 / 262144.0}, // about 0.0039
        {"small difference", grayFrame(0.5, 10), grayFrame(0.5, 20), 1.0 - 10.0 / 256.0},
        {"one picture too short", shortPicture, hashOnly, 0.75},
        {"no pictures", hashFrame(0.5, 0), hashFrame(0.5, ~std::uint64_t{0}), 0.0},
        {"one side without picture", grayFrame(0.5, 0), hashFrame(0.5, lowBits(8)), 0.875},
    };
    for (const auto& c : cases) {
        const auto result = MatchEngine::score(fingerprintOf({c.left}, 5), fingerprintOf({c.right}, 5));
        EXPECT_EQ(result.comparedPairs, 1) << c.name;
        EXPECT_DOUBLE_EQ(result.visual, c.similarity) << c.name;
        EXPECT_EQ(result.temporal, c.similarity >= 0.96 ? 1.0 : 0.0) << c.name;
    }
}

TEST(MatchEngineScore, OnlyInformativeFramesCount) {
    FrameHash dark = grayFrame(0.2, 0);
    dark.lumaMean = 5;
    FrameHash flat = grayFrame(0.4, 0, 17.9f);
    FrameHash bright = grayFrame(0.6, 0);
    bright.lumaMean = 250;
    FrameHash nowhere = grayFrame(nan, 0);
    const auto left = fingerprintOf({dark, flat, bright, nowhere, grayFrame(0.8, 0)}, 5);
    const auto right = fingerprintOf(
        {grayFrame(0.2, 0), grayFrame(0.4, 0), grayFrame(0.6, 0), grayFrame(nan, 0), grayFrame(0.8, 0)}, 5);
    EXPECT_EQ(MatchEngine::score(left, right).comparedPairs, 1);

    const auto empty = fingerprintOf({dark, flat}, 5);
    EXPECT_EQ(MatchEngine::score(empty, empty), (MatchEngine::Score{0, 0, 0}));
}

TEST(MatchEngineScore, DifferentSampleCountsMeetOnSharedPositions) {
    const auto fast = test::uniformFingerprint(24, 90);
    const auto verification = test::uniformFingerprint(48, 90);
    EXPECT_EQ(MatchEngine::score(fast, verification), (MatchEngine::Score{24, 1, 1}));
}

TEST(MatchEngineDecision, ExactHashWinsOverEverythingElse) {
    const MatchEngine engine;
    auto left = makeAsset("left", 10);
    auto right = makeAsset("right", 100);
    left.exactHash = right.exactHash = "abc";
    const auto decision = engine.decide(left, right);
    EXPECT_EQ(decision.id, "left::right");
    EXPECT_EQ(decision.leftAssetID, "left");
    EXPECT_EQ(decision.rightAssetID, "right");
    EXPECT_EQ(decision.kind, MatchKind::exact);
    EXPECT_EQ(decision.confidence, 1);
    EXPECT_EQ(decision.visualScore, 1);
    EXPECT_EQ(decision.temporalConsistency, 1);
    EXPECT_EQ(decision.durationDelta, 90);
    EXPECT_EQ(decision.explanation, exactText);

    // Without a hash on both sides there is no exact test.
    right.metadata.duration = 10;
    left.fastFingerprint = right.fastFingerprint = test::uniformFingerprint(24, 120, 10);
    for (const auto& [leftHash, rightHash] : {std::pair{"", ""}, std::pair{"abc", ""}, std::pair{"abc", "abd"}}) {
        left.exactHash = leftHash;
        right.exactHash = rightHash;
        EXPECT_EQ(engine.decide(left, right).kind, MatchKind::same) << leftHash << "/" << rightHash;
    }
}

TEST(MatchEngineDecision, IncompatibleDurationsAreDifferentWithoutPictures) {
    const MatchEngine engine;
    auto left = makeAsset("a", 100);
    auto right = makeAsset("b", 102.1);
    left.fastFingerprint = right.fastFingerprint = test::uniformFingerprint(24, 120, 100);
    const auto decision = engine.decide(left, right);
    EXPECT_EQ(decision.kind, MatchKind::different);
    EXPECT_EQ(decision.confidence, 0);
    EXPECT_EQ(decision.visualScore, 0);
    EXPECT_EQ(decision.temporalConsistency, 0);
    EXPECT_NEAR(decision.durationDelta, 2.1, 1e-9);
    EXPECT_EQ(decision.explanation, durationText);
}

TEST(MatchEngineDecision, VerdictFollowsTheScoreThresholds) {
    // Temporal 1 forces visual >= 0.96 (every pair is then strong), so a "visual 0.92, temporal 1"
    // pair cannot come out of real frames; (0.92, 0.80) shows a low verdict keeping its confidence.
    struct Case {
        int visual, temporal;
        MatchKind kind;
        double confidence;
        const char* explanation;
    };
    const Case cases[] = {
        {95, 90, MatchKind::probable, 0.935, probableText}, {96, 85, MatchKind::same, 0.927, sameText},
        {96, 84, MatchKind::probable, 0.924, probableText}, {97, 80, MatchKind::probable, 0.919, probableText},
        {93, 70, MatchKind::probable, 0.861, probableText}, {92, 70, MatchKind::different, 0.854, lowText},
        {93, 69, MatchKind::different, 0.858, lowText},     {92, 80, MatchKind::different, 0.884, lowText},
        {98, 98, MatchKind::same, 0.98, sameText},
    };
    const MatchEngine engine;
    for (const auto& c : cases) {
        auto [leftPrint, rightPrint] = fingerprintsScoring(c.visual, c.temporal);
        auto left = makeAsset("a", 60);
        auto right = makeAsset("b", 60);
        left.fastFingerprint = leftPrint;
        right.fastFingerprint = rightPrint;
        const auto decision = engine.decide(left, right);
        EXPECT_EQ(decision.kind, c.kind) << c.visual << "/" << c.temporal;
        EXPECT_DOUBLE_EQ(decision.visualScore, c.visual / 100.0);
        EXPECT_DOUBLE_EQ(decision.temporalConsistency, c.temporal / 100.0);
        EXPECT_NEAR(decision.confidence, c.confidence, 1e-12) << c.visual << "/" << c.temporal;
        EXPECT_EQ(decision.explanation, c.explanation);
    }
}

TEST(MatchEngineDecision, NoUsableFramesGiveALowVerdict) {
    const MatchEngine engine;
    const auto decision = engine.decide(makeAsset("a", 60), makeAsset("b", 60));
    EXPECT_EQ(decision.kind, MatchKind::different);
    EXPECT_EQ(decision.confidence, 0);
    EXPECT_EQ(decision.visualScore, 0);
    EXPECT_EQ(decision.explanation, lowText);
}

TEST(MatchEngineDecision, EachSidePrefersItsVerificationFingerprint) {
    const MatchEngine engine;
    auto left = makeAsset("a", 60);
    auto right = makeAsset("b", 60);
    left.fastFingerprint = test::uniformFingerprint(24, 0);
    left.verificationFingerprint = test::uniformFingerprint(48, 140);
    right.fastFingerprint = test::uniformFingerprint(24, 140);
    EXPECT_EQ(engine.decide(left, right).kind, MatchKind::same);
    EXPECT_EQ(engine.decide(right, left).kind, MatchKind::same);
    left.verificationFingerprint.reset();
    EXPECT_EQ(engine.decide(left, right).kind, MatchKind::different);
}

TEST(MatchEngineDecision, WithoutFullVerificationSameBecomesProbable) {
    const MatchEngine engine;
    const auto decisionFor = [&](int visual, int temporal, bool full) {
        auto [leftPrint, rightPrint] = fingerprintsScoring(visual, temporal);
        auto left = makeAsset("a", 60);
        auto right = makeAsset("b", 60);
        left.fastFingerprint = leftPrint;
        right.fastFingerprint = rightPrint;
        return full ? engine.decide(left, right) : engine.decideWithoutFullVerification(left, right);
    };
    const auto capped = decisionFor(98, 98, false);
    EXPECT_EQ(capped.kind, MatchKind::probable);
    EXPECT_EQ(capped.confidence, 0.92);
    EXPECT_DOUBLE_EQ(capped.visualScore, 0.98);
    EXPECT_EQ(capped.explanation, unverifiedText);

    // The weakest same verdict (0.927) is capped too.
    const auto weakest = decisionFor(96, 85, false);
    EXPECT_EQ(weakest.kind, MatchKind::probable);
    EXPECT_EQ(weakest.confidence, 0.92);

    // Probable, different and exact verdicts pass unchanged.
    EXPECT_EQ(decisionFor(95, 90, false), decisionFor(95, 90, true));
    EXPECT_EQ(decisionFor(92, 80, false), decisionFor(92, 80, true));
    auto left = makeAsset("a", 10);
    auto right = makeAsset("b", 20);
    left.exactHash = right.exactHash = "same";
    EXPECT_EQ(engine.decideWithoutFullVerification(left, right), engine.decide(left, right));
}

// 20 frames of a 32×32 scene: the level of each pixel of frame f, sampled at position f / 20.
VisualFingerprint sceneFingerprint(const std::function<int(int f, int x, int y)>& level) {
    std::vector<FrameHash> frames;
    for (int f = 0; f < 20; ++f) {
        FrameHash frame = grayFrame(f / 20.0, 0);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                (*frame.grayBytes)[static_cast<std::size_t>(y * 32 + x)] =
                    static_cast<std::uint8_t>(std::clamp(level(f, x, y), 0, 255));
            }
        }
        frames.push_back(std::move(frame));
    }
    return fingerprintOf(frames, 24);
}

// A textured still background, and what moves over it in frame f: a dark 3×6 box at (left, top).
int background(int x, int y) { return 100 + (x * 7 + y * 13) % 50; }
int boxOver(int x, int y, int left, int top, int boxLevel) {
    return x >= left && x < left + 3 && y >= top && y < top + 6 ? boxLevel : background(x, y);
}
// Noise of a re-encode: ±3 levels, the same for the same pixel and frame.
int noise(int f, int x, int y) { return (f * 5 + x * 3 + y * 11) % 7 - 3; }
// A burned-in subtitle over `level`: two rows of white letters low in the picture, one line in
// frames 3 to 8 and another in frames 12 to 17.
int subtitled(int level, int f, int x, int y) {
    const bool firstLine = f >= 3 && f <= 8 && x >= 5 && x < 27;
    const bool secondLine = f >= 12 && f <= 17 && x >= 3 && x < 29;
    const bool letter = (y == 26 || y == 27) && (x + (firstLine ? 0 : 3)) % 6 != 0;
    return (firstLine || secondLine) && letter ? 240 : level;
}

// Burned-in subtitles that follow each other to the end: three lines of white letters low in the
// picture, in frames 3 to 7, 8 to 12 and 13 to the last, their letters in other places on each line.
int subtitledToTheEnd(int level, int f, int x, int y) {
    if (f < 3 || x < 4 || x >= 28 || (y != 26 && y != 27)) return level;
    const int line = std::min(2, (f - 3) / 5);
    return (x + 2 * line) % 5 != 0 ? 240 : level;
}

using Scenes = std::map<std::string, std::function<int(int f, int x, int y)>>;
struct SceneCase {
    const char* left;
    const char* right;
    MatchKind kind;
    // The right video's frame rate (the left one's is 25 frames per second), and the two lengths.
    double rightFrameRate = 25;
    double rightDuration = 60;
    double leftDuration = 60;
    // How much later than its position's time in its own length the right video's odd samples were
    // decoded (the even ones and the left video's samples at that time exactly).
    double rightOddSamplesLateBy = 0;
    // What a different verdict on scores that would otherwise call the videos probable says;
    // lookalikeText when none.
    const char* explanation = nullptr;
};

// Gives each sample of `fingerprint` the time it was decoded at: its position in `duration` seconds,
// `oddLateBy` seconds later for the odd samples.
void setDecodedTimes(VisualFingerprint& fingerprint, double duration, double oddLateBy = 0) {
    for (std::size_t i = 0; i < fingerprint.frames.size(); ++i) {
        FrameHash& frame = fingerprint.frames[i];
        frame.time = frame.position * duration + (i % 2 == 1 ? oddLateBy : 0.0);
    }
}

// Decides each case on two 60-s videos showing the named scenes. Each frame pair alone is similar
// enough, so only their structure tells them apart, and the screens before the decision pass them.
void expectSceneDecisions(const Scenes& scenes, std::span<const SceneCase> cases) {
    const MatchEngine engine;
    for (const auto& c : cases) {
        auto left = makeAsset("a", c.leftDuration);
        auto right = makeAsset("b", c.rightDuration);
        right.metadata.frameRate = c.rightFrameRate;
        left.fastFingerprint = sceneFingerprint(scenes.at(c.left));
        right.fastFingerprint = sceneFingerprint(scenes.at(c.right));
        setDecodedTimes(left.fastFingerprint, c.leftDuration);
        setDecodedTimes(right.fastFingerprint, c.rightDuration, c.rightOddSamplesLateBy);
        const auto decision = engine.decide(left, right);
        EXPECT_EQ(decision.kind, c.kind) << c.left << " / " << c.right << " (" << c.rightFrameRate << " fps, "
                                         << c.rightDuration << " s, odd samples " << c.rightOddSamplesLateBy
                                         << " s late): visual " << decision.visualScore
                                         << ", temporal " << decision.temporalConsistency;
        // Videos told apart by what their frames show, on scores that would otherwise call them
        // probable, are not said to score too low.
        if (decision.kind == MatchKind::different) {
            const bool probableScores = decision.visualScore >= 0.93 && decision.temporalConsistency >= 0.70;
            EXPECT_EQ(decision.explanation, probableScores ? (c.explanation ? c.explanation : lookalikeText) : lowText)
                << c.left << " / " << c.right;
        }
        EXPECT_GE(MatchEngine::score(left.fastFingerprint, right.fastFingerprint).temporal, 0.85);
        EXPECT_FALSE(engine.generateCandidates({left, right}).empty()) << c.left << " / " << c.right;
    }
}

TEST(MatchEngineDecision, DifferentVideosOverOneStillBackgroundAreNotTheSame) {
    const auto rightward = [](int f, int x, int y) { return boxOver(x, y, 2 + f, 4, 20); };
    const auto scenes = Scenes{
        {"box crossing", rightward},
        {"box crossing back, lower", [](int f, int x, int y) { return boxOver(x, y, 27 - f, 20, 20); }},
        {"nothing moving", [](int, int x, int y) { return background(x, y); }},
        // Copies: noise, and the moving box lost contrast in compression.
        {"copy of box crossing",
         [](int f, int x, int y) { return boxOver(x, y, 2 + f, 4, 50) + noise(f, x, y); }},
        {"copy of nothing moving", [](int f, int x, int y) { return background(x, y) + noise(f, x, y); }},
        // Copy with a stray pixel off by 24 in every frame.
        {"copy of box crossing, stray pixel",
         [&](int f, int x, int y) { return rightward(f, x, y) + (x == 30 && y == 30 ? 24 : 0); }},
        // Copies with burned-in subtitles: more moves in them than in the original.
        {"copy of box crossing, subtitled",
         [](int f, int x, int y) { return subtitled(boxOver(x, y, 2 + f, 4, 50) + noise(f, x, y), f, x, y); }},
        {"box crossing back, lower, subtitled",
         [](int f, int x, int y) { return subtitled(boxOver(x, y, 27 - f, 20, 20), f, x, y); }},
    };
    const SceneCase cases[] = {
        {"box crossing", "box crossing back, lower", MatchKind::different},
        {"box crossing", "nothing moving", MatchKind::different},
        {"box crossing", "copy of box crossing", MatchKind::same},
        {"nothing moving", "copy of nothing moving", MatchKind::same},
        {"box crossing", "copy of box crossing, stray pixel", MatchKind::same},
        {"box crossing", "copy of box crossing, subtitled", MatchKind::same},
        {"box crossing", "box crossing back, lower, subtitled", MatchKind::different},
        {"nothing moving", "box crossing back, lower, subtitled", MatchKind::different},
    };
    expectSceneDecisions(scenes, cases);
}

// A textured background panning one pixel a frame, and words over it: bright 3×2 blocks in rows 12
// and 13 at the columns `words` marks in frame f.
int panning(int f, int x, int y) { return 90 + ((x + f) * 7 + y * 13) % 60; }
int words(int f, int x, int y, const std::function<bool(int f, int x)>& word) {
    return (y == 12 || y == 13) && word(f, x) ? 235 : panning(f, x, y);
}

// Different videos whose pictures are alike in every frame and whose moving parts agree, since what
// moves is shared (a panning background, a box on a fixed path), differ in what each frame shows of
// its own: from 3 frames on, they are different videos. A copy with burned-in subtitles shows
// something over one side only and stays the same video.
TEST(MatchEngineDecision, VideosThatEachShowSomethingOfTheirOwnAreDifferent) {
    const auto songA = [](int f, int x, int y) { return words(f, x, y, [](int, int c) { return c % 8 < 5; }); };
    const auto songB = [](int f, int x, int y) { return words(f, x, y, [](int, int c) { return (c + 4) % 8 < 5; }); };
    // The box crossing, with another take (a box on another path) in frames from..to.
    const auto takes = [](int from, int to) {
        return [from, to](int f, int x, int y) {
            return f >= from && f <= to ? boxOver(x, y, 27 - f, 20, 20) : boxOver(x, y, 2 + f, 4, 20);
        };
    };
    const auto scenes = Scenes{
        {"song A", songA},
        {"song B", songB},
        {"copy of song A", [&](int f, int x, int y) { return songA(f, x, y) + noise(f, x, y); }},
        {"copy of song A, subtitled", [&](int f, int x, int y) { return subtitled(songA(f, x, y), f, x, y); }},
        {"one take", takes(99, 99)},
        {"another take in 2 frames", takes(9, 10)},
        {"another take in 3 frames", takes(9, 11)},
        {"another take in the last 3 frames", takes(17, 19)},
    };
    const SceneCase cases[] = {
        {"song A", "song B", MatchKind::different},
        {"song A", "copy of song A", MatchKind::same},
        {"song A", "copy of song A, subtitled", MatchKind::same},
        {"copy of song A, subtitled", "song A", MatchKind::same},
        {"one take", "another take in 3 frames", MatchKind::different},
        {"one take", "another take in the last 3 frames", MatchKind::different},
        {"one take", "another take in 2 frames", MatchKind::same},
    };
    expectSceneDecisions(scenes, cases);
}

// A 60-s video at 25 fps decided against one showing `right` at `rightFrameRate`; a different one is
// told that one video shows other pictures over a stretch.
struct OtherPicturesCase {
    const char* name;
    std::function<int(int f, int x, int y)> right;
    double rightFrameRate;
    MatchKind kind;
};
void expectDecisionsAgainst(const std::function<int(int f, int x, int y)>& leftScene,
                            std::span<const OtherPicturesCase> cases) {
    const MatchEngine engine;
    for (const auto& c : cases) {
        auto left = makeAsset("a", 60);
        auto right = makeAsset("b", 60);
        left.metadata.frameRate = 25;
        right.metadata.frameRate = c.rightFrameRate;
        left.fastFingerprint = sceneFingerprint(leftScene);
        right.fastFingerprint = sceneFingerprint(c.right);
        setDecodedTimes(left.fastFingerprint, 60);
        setDecodedTimes(right.fastFingerprint, 60);
        const auto decision = engine.decide(left, right);
        EXPECT_EQ(decision.kind, c.kind) << c.name << ": visual " << decision.visualScore << ", temporal "
                                         << decision.temporalConsistency << ", " << decision.explanation;
        if (c.kind == MatchKind::different) {
            EXPECT_EQ(decision.explanation, "One video shows other pictures over a stretch.") << c.name;
        }
    }
}

// Two videos of a box crossing, one of them graded darker (every pixel 60 levels lower) over a
// stretch: another ending or middle of one edit, a swapped photo. Where one pair of samples of one
// moment shows it, or two pairs in a row do, they are different videos. At two frame rates a single
// pair is not enough (a cut to a darker scene seen a frame early shows as much), and a copy with
// noise stays the same video.
TEST(MatchEngineDecision, VideosShowingOtherPicturesOverAStretchAreDifferent) {
    const auto crossing = [](int f, int x, int y) { return boxOver(x, y, 2 + f, 4, 20); };
    const auto darker = [&](int from, int to) {
        return [=](int f, int x, int y) { return std::max(0, crossing(f, x, y) - (f >= from && f <= to ? 60 : 0)); };
    };
    const OtherPicturesCase cases[] = {
        {"darker in the last 3 frames", darker(17, 19), 25, MatchKind::different},
        {"darker in frame 9", darker(9, 9), 25, MatchKind::different},
        {"darker in frame 9, at 30 fps", darker(9, 9), 30, MatchKind::same},
        {"darker in frames 9 and 10, at 30 fps", darker(9, 10), 30, MatchKind::different},
        {"copy with noise", [&](int f, int x, int y) { return crossing(f, x, y) + noise(f, x, y); }, 25, MatchKind::same},
    };
    expectDecisionsAgainst(crossing, cases);
}

// A screen recording of one editor: a white page under a dark bar, and 12 words (gray runs one pixel
// high, three to a line) typed one a frame from frame 2 on. `longer` words (every third, from the
// second on) run 3 pixels longer: other text typed into the same editor.
int editor(int f, int x, int y, bool longer) {
    if (y < 3) return 40;
    for (int word = 0; word < 12 && word + 2 <= f; ++word) {
        const int from = 2 + 10 * (word % 3);
        const int length = 3 + word % 4 + (longer && word % 3 == 1 ? 3 : 0);
        if (y == 8 + 3 * (word / 3) && x >= from && x < from + length) return 150;
    }
    return 230;
}

// Two recordings of one editor with other text typed differ only one way, more with every word that
// differs, and for good: different videos, at one frame rate and at two. A copy adds what stays the
// same from its start or from one moment on (a logo), or what comes and goes (subtitles, also when
// the last of them lasts to the end), and a copy
// whose words show a sample late differs only until its next sample: each stays the same video.
TEST(MatchEngineDecision, OtherTextTypedIntoOneEditorIsAnotherVideo) {
    const auto text = [](int f, int x, int y) { return editor(f, x, y, false); };
    const auto otherText = [](int f, int x, int y) { return editor(f, x, y, true); };
    const auto logoFrom = [&](int from) {
        return [=](int f, int x, int y) { return f >= from && x >= 27 && x < 30 && y >= 27 && y < 30 ? 60 : text(f, x, y); };
    };
    const OtherPicturesCase cases[] = {
        {"other text", otherText, 25, MatchKind::different},
        {"other text, at 30 fps", otherText, 30, MatchKind::different},
        {"copy with noise", [&](int f, int x, int y) { return text(f, x, y) + noise(f, x, y); }, 30, MatchKind::same},
        {"copy with a logo", logoFrom(0), 25, MatchKind::same},
        {"copy with a logo from frame 5", logoFrom(5), 25, MatchKind::same},
        {"copy, subtitled", [&](int f, int x, int y) { return subtitled(text(f, x, y), f, x, y); }, 25, MatchKind::same},
        {"copy, subtitled to the end", [&](int f, int x, int y) { return subtitledToTheEnd(text(f, x, y), f, x, y); }, 25,
         MatchKind::same},
        {"copy, each word a sample late", [](int f, int x, int y) { return editor(f - 1, x, y, false); }, 30,
         MatchKind::same},
    };
    expectDecisionsAgainst(text, cases);
}

// Two plays of one level whose players are a single pixel of the 32×32 picture, among enemies on a
// fixed patrol that move alike in both: too small for a foreground of its own in any one frame, but
// each frame shows its player where the other shows the plain level, in nearly every frame:
// different videos. A copy shows its player where the original does, and a few frames of another
// path are not enough.
TEST(MatchEngineDecision, VideosWhoseSmallFiguresGoTheirOwnWaysAreDifferent) {
    // The level with an enemy crossing it (a dark box) and a one-pixel player at (x(f), row).
    const auto play = [](std::function<int(int)> x, int row) {
        return [x, row](int f, int px, int py) { return px == x(f) && py == row ? 230 : boxOver(px, py, 2 + f, 4, 20); };
    };
    const auto along = [](int f) { return 2 + f; };
    const auto back = [](int f) { return 29 - f; };
    const auto playA = play(along, 16);
    const auto playB = play(back, 24);
    // Play A, with the player on play B's path from frame `from` on.
    const auto otherPathFrom = [&](int from) {
        return [&, from](int f, int x, int y) { return f >= from ? playB(f, x, y) : playA(f, x, y); };
    };
    const auto scenes = Scenes{
        {"play A", playA},
        {"play B", playB},
        {"copy of play A", [&](int f, int x, int y) { return playA(f, x, y) + noise(f, x, y); }},
        {"copy of play A, subtitled", [&](int f, int x, int y) { return subtitled(playA(f, x, y) + noise(f, x, y), f, x, y); }},
        {"play A, another path from frame 6 on", otherPathFrom(6)},
        {"play A, another path in the last 8 frames", otherPathFrom(12)},
    };
    const SceneCase cases[] = {
        {"play A", "play B", MatchKind::different},
        {"play B", "play A", MatchKind::different},
        {"play A", "copy of play A", MatchKind::same},
        {"play A", "copy of play A, subtitled", MatchKind::same},
        {"play A", "play A, another path from frame 6 on", MatchKind::different},
        {"play A", "play A, another path in the last 8 frames", MatchKind::same},
        // At another frame rate, of one length: a figure a fraction of a frame's time on stands beside
        // the other's, so only figures of their own count there too.
        {"play A", "play B", MatchKind::different, 30},
        {"play A", "copy of play A", MatchKind::same, 24},
    };
    expectSceneDecisions(scenes, cases);
}

// One still scene with a box crossing it, the same in every video of it: a small dark figure (1×2
// pixels) walks across in frames from..to only.
int walkerOver(int f, int x, int y, int from, int to) {
    return f >= from && f <= to && x == 4 + 2 * (f - from) && (y == 20 || y == 21) ? 20 : boxOver(x, y, 2 + f, 4, 20);
}
// A 2×2 ball of level `ballLevel` moving back along a row of the same scene.
int ballOver(int f, int x, int y, int ballLevel) {
    return x >= 28 - f && x < 30 - f && y >= 24 && y < 26 ? ballLevel : boxOver(x, y, 2 + f, 4, 20);
}

// A still random texture of `seed`: each pixel 128 and four draws of its own of up to 5 levels either
// way, as a 32×32 picture shows a noise or cells of single pixels of a larger one.
int texture(int x, int y, unsigned seed) {
    int level = 128;
    for (unsigned draw = 0; draw < 4; ++draw) {
        unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^ (seed * 4 + draw) * 83492791u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        level += static_cast<int>(h % 11) - 5;
    }
    return level;
}
// Still stripes a pixel wide, 9 levels apart, as a 32×32 picture shows stripes finer than its
// pixels; `shifted` a stripe on, as a re-encode may leave them where they fall among the pixels.
int stripes(int f, int x, int y, bool shifted) { return ((x + (shifted ? 1 : 0)) % 2 == 0 ? 123 : 132) + noise(f, x, y) / 2; }

// Still videos whose pictures are near even fine grain score alike whatever the grain. A random
// texture's grain is what the picture shows of it, and a copy carries it where it lies: a texture
// of another seed, or stripes, are different videos, which the fingerprints are too coarse to tell
// by anything else, and a copy with noise, or softened as a smaller copy is, is the same video.
// Still stripes finer than the pixels show grain a copy need not keep: they stay the same video a
// stripe on.
TEST(MatchEngineDecision, StillRandomTexturesOfOtherGrainAreDifferent) {
    const auto scenes = Scenes{
        {"texture", [](int, int x, int y) { return texture(x, y, 1); }},
        {"texture of another seed", [](int, int x, int y) { return texture(x, y, 2); }},
        {"copy of texture", [](int f, int x, int y) { return texture(x, y, 1) + noise(f, x, y); }},
        {"softened copy of texture",
         [](int f, int x, int y) { return (texture(x, y, 1) + texture(std::min(x + 1, 31), y, 1)) / 2 + noise(f, x, y); }},
        {"stripes", [](int f, int x, int y) { return stripes(f, x, y, false); }},
        {"stripes a stripe on", [](int f, int x, int y) { return stripes(f, x, y, true); }},
    };
    const SceneCase cases[] = {
        {.left = "texture", .right = "texture of another seed", .kind = MatchKind::different, .explanation = tooFineText},
        {.left = "texture of another seed", .right = "texture", .kind = MatchKind::different, .explanation = tooFineText},
        {.left = "texture", .right = "copy of texture", .kind = MatchKind::same},
        {.left = "texture", .right = "softened copy of texture", .kind = MatchKind::same},
        {.left = "stripes", .right = "stripes a stripe on", .kind = MatchKind::same},
        {.left = "texture", .right = "stripes", .kind = MatchKind::different, .explanation = tooFineText},
    };
    expectSceneDecisions(scenes, cases);
}

// Videos of one still scene, told apart only by what passes over it where samples show one moment:
// a walker in one video early and in the other late, each a figure the other lacks at other times;
// a ball bright in one and dark in the other, one thing departing from the scene the opposite ways.
// Both are different videos. A copy with noise shows nothing of its own, and a single stray figure
// each way is not enough.
TEST(MatchEngineDecision, VideosOfOneSceneWithFiguresOrColoursOfTheirOwnAreDifferent) {
    const auto walk = [](int from, int to) { return [=](int f, int x, int y) { return walkerOver(f, x, y, from, to); }; };
    const auto ball = [](int level) { return [=](int f, int x, int y) { return ballOver(f, x, y, level); }; };
    const auto scenes = Scenes{
        {"walker in frames 3 to 6", walk(3, 6)},
        {"walker in frames 12 to 15", walk(12, 15)},
        {"copy of walker in frames 3 to 6", [](int f, int x, int y) { return walkerOver(f, x, y, 3, 6) + noise(f, x, y); }},
        {"walker in frame 3", walk(3, 3)},
        {"walker in frame 12", walk(12, 12)},
        {"bright ball", ball(235)},
        {"dark ball", ball(15)},
        {"copy of bright ball", [](int f, int x, int y) { return ballOver(f, x, y, 235) + noise(f, x, y); }},
    };
    const SceneCase cases[] = {
        {"walker in frames 3 to 6", "walker in frames 12 to 15", MatchKind::different},
        {"walker in frames 12 to 15", "walker in frames 3 to 6", MatchKind::different},
        {"walker in frames 3 to 6", "copy of walker in frames 3 to 6", MatchKind::same},
        {"walker in frame 3", "walker in frame 12", MatchKind::same},
        {"bright ball", "dark ball", MatchKind::different},
        {"bright ball", "copy of bright ball", MatchKind::same},
    };
    expectSceneDecisions(scenes, cases);
}

// Videos of one still scene whose gray pictures are one, in which a small ball as bright as the
// scene where it passes has a colour of its own: a yellow ball in one and a lilac one in the other
// are different videos once 3 samples of one moment show it; a paler yellow, as another colour
// matrix gives, is the same video; and frames without colour pictures, or samples of two frame
// rates, say nothing of colour.
TEST(MatchEngineDecision, VideosAlikeInGrayWithABallOfAnotherColourAreDifferent) {
    using Colour = std::pair<std::uint8_t, std::uint8_t>; // blue and red difference
    const Colour yellow{14, 165};
    const Colour lilac{158, 166};
    // The crossing box scene, in which the ball's colour cell moves back along row 12; the ball has
    // the colour `colourAt(f)` in frame f. Without `withColour` its frames carry no colour picture.
    const auto ballScene = [](const std::function<Colour(int f)>& colourAt, bool withColour = true) {
        VisualFingerprint fingerprint = sceneFingerprint([](int f, int x, int y) { return boxOver(x, y, 2 + f, 4, 20); });
        setDecodedTimes(fingerprint, 60);
        if (!withColour) return fingerprint;
        for (int f = 0; f < 20; ++f) {
            std::vector<std::uint8_t> colour(frames::colourImageSize, 128);
            const std::size_t cell = static_cast<std::size_t>(12 * 16 + (28 - f) / 2);
            colour[cell] = colourAt(f).first;
            colour[cell + 256] = colourAt(f).second;
            fingerprint.frames[static_cast<std::size_t>(f)].colourBytes = std::move(colour);
        }
        return fingerprint;
    };
    const auto always = [](Colour colour) { return [=](int) { return colour; }; };
    const auto lilacFrom = [=](int first) { return [=](int f) { return f >= first ? lilac : yellow; }; };
    const struct {
        const char* name;
        VisualFingerprint right;
        double rightFrameRate;
        MatchKind kind;
    } cases[] = {
        {"the same yellow ball", ballScene(always(yellow)), 25, MatchKind::same},
        {"a lilac ball", ballScene(always(lilac)), 25, MatchKind::different},
        {"a ball lilac in the last 3 samples", ballScene(lilacFrom(17)), 25, MatchKind::different},
        {"a ball lilac in the last 2 samples", ballScene(lilacFrom(18)), 25, MatchKind::same},
        {"a paler yellow ball", ballScene(always({40, 160})), 25, MatchKind::same},
        {"a lilac ball without colour pictures", ballScene(always(lilac), false), 25, MatchKind::same},
        {"a lilac ball at 30 frames per second", ballScene(always(lilac)), 30, MatchKind::same},
    };
    const MatchEngine engine;
    auto left = makeAsset("a", 60);
    left.fastFingerprint = ballScene(always(yellow));
    for (const auto& c : cases) {
        auto right = makeAsset("b", 60);
        right.metadata.frameRate = c.rightFrameRate;
        right.fastFingerprint = c.right;
        const auto decision = engine.decide(left, right);
        EXPECT_EQ(decision.kind, c.kind) << c.name << ": " << decision.explanation;
        if (c.kind == MatchKind::different) {
            EXPECT_EQ(decision.explanation, lookalikeText) << c.name;
        }
    }
}

// At two frame rates, or lengths a few frames apart, each sample of one video may show a moment a
// fraction of a frame's time from the other's, where what moves has moved by a pixel: a copy then
// differs both ways along the edges of what moves, and stays the same video. Different videos still
// show something of their own beyond that pixel, or where neither video's picture moves over more
// time than lies between the two frames, and are different from 3 frames on.
TEST(MatchEngineDecision, VideosThatShowSomethingOfTheirOwnAtAnotherFrameRateAreDifferent) {
    const auto takes = [](int from, int to, int ahead) {
        return [from, to, ahead](int f, int x, int y) {
            return f >= from && f <= to ? boxOver(x, y, 27 - f, 20, 20) : boxOver(x, y, 2 + f + ahead, 4, 20);
        };
    };
    // Words over a still background, each word `offset` pixels further right.
    const auto stillWords = [](int offset) {
        return [offset](int, int x, int y) { return (y == 12 || y == 13) && (x + 8 - offset) % 8 < 5 ? 235 : background(x, y); };
    };
    const auto scenes = Scenes{
        {"one take", takes(99, 99, 0)},
        {"copy a pixel ahead", takes(99, 99, 1)},
        {"another take in 3 frames", takes(9, 11, 0)},
        {"another take in 2 frames", takes(9, 10, 0)},
        {"another take in the last 3 frames, a pixel ahead", takes(17, 19, 1)},
        {"song A", stillWords(0)},
        {"song B, its words a pixel further right", stillWords(1)},
    };
    const SceneCase cases[] = {
        {"song A", "song B, its words a pixel further right", MatchKind::different, 30},
        {"song A", "song B, its words a pixel further right", MatchKind::different, 10, 60.05},
        // In 1 s, samples 0.05 s apart are closer than frames at 10 frames per second can be: the
        // words may have moved between the two videos' frames.
        {"song A", "song B, its words a pixel further right", MatchKind::same, 10, 1, 1},
        {"one take", "copy a pixel ahead", MatchKind::same, 30},
        {"one take", "copy a pixel ahead", MatchKind::same, 24, 60.08},
        {"one take", "another take in 3 frames", MatchKind::different, 24},
        {"one take", "another take in 2 frames", MatchKind::same, 30},
        {"one take", "another take in the last 3 frames, a pixel ahead", MatchKind::different, 30, 59.95},
        // Lengths further apart put samples up to a second apart: not judged on their foregrounds.
        {"one take", "another take in 3 frames", MatchKind::same, 24, 59.5},
    };
    expectSceneDecisions(scenes, cases);
}

// Two encodings of one video at one frame rate and length may place their frames or their seek
// points apart, so that a sample of one is decoded a frame from the other's at the same position:
// there, what moves fast has moved on, and a copy differs both ways along its edges. Such a pair
// counts only for what lies beyond a shift of a pixel or where neither picture moves over more time
// than lies between the two frames, as at two frame rates, and beyond a shift only at neighbouring
// pairs. Samples decoded at one time still tell a copy whose box stands a pixel off from the
// original's, and different videos decoded a frame apart stay different.
TEST(MatchEngineDecision, SamplesDecodedAFrameApartCountOnlyWhatMotionCannotExplain) {
    const auto takes = [](int ahead, bool onlyOdd) {
        return [ahead, onlyOdd](int f, int x, int y) {
            return boxOver(x, y, 2 + f + (onlyOdd && f % 2 == 0 ? 0 : ahead), 4, 20);
        };
    };
    const auto stillWords = [](int offset) {
        return [offset](int, int x, int y) { return (y == 12 || y == 13) && (x + 8 - offset) % 8 < 5 ? 235 : background(x, y); };
    };
    const auto songA = [](int f, int x, int y) { return words(f, x, y, [](int, int c) { return c % 8 < 5; }); };
    const auto songB = [](int f, int x, int y) { return words(f, x, y, [](int, int c) { return (c + 4) % 8 < 5; }); };
    // A checkerboard of 3×3 cells over the still background whose cells swap dark and bright with
    // every frame of the source, so that two frames in a row differ beyond any shift.
    const auto flipping = [](bool frameOn) {
        return [frameOn](int f, int x, int y) {
            const int g = 2 * f + (frameOn && f % 6 == 3 ? 1 : 0);
            const bool board = x >= 10 && x < 22 && y >= 10 && y < 22;
            return board ? (x / 3 + y / 3 + g) % 2 == 0 ? 40 : 220 : background(x, y);
        };
    };
    const auto scenes = Scenes{
        {"box crossing", takes(0, false)},
        {"box crossing, a frame on in the odd samples", takes(1, true)},
        {"cells flipping every frame", flipping(false)},
        {"cells flipping every frame, a frame on in samples 3, 9 and 15", flipping(true)},
        {"song A over a still background", stillWords(0)},
        {"song B over a still background, its words a pixel further right", stillWords(1)},
        {"song A over a panning background", songA},
        {"song B over a panning background", songB},
    };
    const double frame = 1.0 / 25;
    const SceneCase cases[] = {
        {"box crossing", "box crossing, a frame on in the odd samples", MatchKind::same, 25, 60, 60, frame},
        {"box crossing", "box crossing, a frame on in the odd samples", MatchKind::same, 25, 60, 60, 2 * frame},
        // Less than a quarter of a frame apart is one moment: the box stands a pixel off at one time.
        {"box crossing", "box crossing, a frame on in the odd samples", MatchKind::different, 25, 60, 60, frame / 5},
        {"song A over a still background", "song B over a still background, its words a pixel further right",
         MatchKind::different, 25, 60, 60, frame},
        {"song A over a panning background", "song B over a panning background", MatchKind::different, 25, 60, 60, frame},
        // A frame apart, the cells differ beyond any shift, but at samples far apart from each other:
        // not a stretch of pictures of the video's own.
        {"cells flipping every frame", "cells flipping every frame, a frame on in samples 3, 9 and 15", MatchKind::same, 25, 60,
         60, frame},
        {"cells flipping every frame", "cells flipping every frame, a frame on in samples 3, 9 and 15", MatchKind::same, 12.5,
         60, 60, frame},
    };
    expectSceneDecisions(scenes, cases);
}

// The 20 frames of a video `duration` seconds long that shows `level(t, x, y)` at time t of its
// source from `start` on, sampled at positions f / 20.
VisualFingerprint timedSceneFingerprint(double start, double duration,
                                        const std::function<int(double t, int x, int y)>& level) {
    return sceneFingerprint([&](int f, int x, int y) { return level(start + f / 20.0 * duration, x, y); });
}

// A box bouncing to and fro along a row at 3 pixels per second.
int bouncing(double t, int x, int y, int top) {
    const int travel = static_cast<int>(t * 3) % 50;
    return boxOver(x, y, 2 + (travel < 25 ? travel : 49 - travel), top, 20);
}

// A copy cut by a second at either end: each sample lies up to a second away from the original's
// at the same position, where the box has moved on (its moving parts disagree), yet the samples
// near the kept end agree, so the copy is the same video. Different videos over one background
// disagree there too and stay apart, whatever their lengths.
TEST(MatchEngineDecision, ACopyCutShortAtEitherEndIsTheSameVideo) {
    const auto scene = [](int top) { return [top](double t, int x, int y) { return bouncing(t, x, y, top); }; };
    const auto still = [](double, int x, int y) { return background(x, y); };
    struct Video {
        double start;
        double duration;
        std::function<int(double, int, int)> level;
    };
    struct Case {
        const char* name;
        Video left;
        Video right;
        MatchKind kind;
    };
    const Case cases[] = {
        {"end cut off", {0, 60, scene(4)}, {0, 59, scene(4)}, MatchKind::same},
        {"start cut off", {0, 60, scene(4)}, {1, 59, scene(4)}, MatchKind::same},
        {"end cut off, the shorter first", {0, 59, scene(4)}, {0, 60, scene(4)}, MatchKind::same},
        {"another box, lower, one second shorter", {0, 60, scene(4)}, {0, 59, scene(20)}, MatchKind::different},
        {"nothing moving, one second shorter", {0, 60, scene(4)}, {0, 59, still}, MatchKind::different},
    };
    const MatchEngine engine;
    for (const auto& c : cases) {
        auto left = makeAsset("a", c.left.duration);
        auto right = makeAsset("b", c.right.duration);
        left.fastFingerprint = timedSceneFingerprint(c.left.start, c.left.duration, c.left.level);
        right.fastFingerprint = timedSceneFingerprint(c.right.start, c.right.duration, c.right.level);
        ASSERT_TRUE(MatchEngine::durationCompatible(left.metadata, right.metadata)) << c.name;
        const auto decision = engine.decide(left, right);
        EXPECT_EQ(decision.kind, c.kind) << c.name << ": visual " << decision.visualScore << ", temporal "
                                         << decision.temporalConsistency;
        EXPECT_GE(MatchEngine::score(left.fastFingerprint, right.fastFingerprint).temporal, 0.85) << c.name;
    }
}

} // namespace
} // namespace veradon
