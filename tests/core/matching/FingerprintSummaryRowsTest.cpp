#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MatchingFixtures.hpp"
#include "core/matching/FingerprintSummary.hpp"
#include "core/matching/FingerprintSummaryRows.hpp"

namespace veradon {
namespace {

// `samples` frames at the usual positions, moved by `shift` of a sample; frame i is filled with
// fills[i % fills.size()], or compared by its hash where that fill is 0.
VisualFingerprint framesOf(int samples, const std::vector<int>& fills, double shift = 0) {
    std::vector<FrameHash> frames;
    for (int i = 0; i < samples; ++i) {
        const double position = (i + shift) / samples;
        const int fill = fills[static_cast<std::size_t>(i) % fills.size()];
        frames.push_back(fill == 0 ? test::hashFrame(position, 7) : test::grayFrame(position, static_cast<std::uint8_t>(fill)));
    }
    return test::fingerprintOf(std::move(frames), samples);
}

// The rows turn a pair away only where the summaries' own screen does, for any thresholds; they do
// turn away pairs of other brightness sampled at the same positions.
TEST(FingerprintSummaryRows, TurnAwayOnlyWhatTheSummariesTurnAway) {
    struct Case {
        std::string name;
        VisualFingerprint left, right;
        bool rowsMayReach;
    };
    const Case cases[] = {
        {"one picture", framesOf(24, {100}), framesOf(24, {100}), true},
        {"other brightness", framesOf(24, {40}), framesOf(24, {200}), false},
        {"a few frames apart", framesOf(24, {100, 100, 100, 100, 100, 200}), framesOf(24, {100}), true},
        {"many frames apart", framesOf(24, {100, 200}), framesOf(24, {100}), false},
        {"frames without pictures are never weak", framesOf(24, {0, 0, 100}), framesOf(24, {200, 200, 100}), true},
        {"other positions are left to the summaries", framesOf(24, {40}), framesOf(24, {200}, 0.5), true},
        {"probe against fast fingerprint", framesOf(5, {40}), framesOf(24, {200}), true},
        {"more frames than a row holds", framesOf(48, {40}), framesOf(48, {200}), true},
    };
    for (const auto& c : cases) {
        const FingerprintSummary left(c.left);
        const FingerprintSummary right(c.right);
        const FingerprintSummaryRows rows({&left, &right, nullptr});
        EXPECT_EQ(rows.mayReach(0, 1, 0.75), c.rowsMayReach) << c.name;
        EXPECT_EQ(rows.mayReach(1, 0, 0.75), c.rowsMayReach) << c.name;
        EXPECT_FALSE(rows.mayReach(0, 2, 0.75)) << c.name;
        for (const double temporal : {0.5, 0.75, 0.8, 1.0}) {
            if (FingerprintSummary::mayReach(left, right, 0.0, temporal, 0)) {
                EXPECT_TRUE(rows.mayReach(0, 1, temporal)) << c.name << " at " << temporal;
            }
        }
    }
}

} // namespace
} // namespace veradon
