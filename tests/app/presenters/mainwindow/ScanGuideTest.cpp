/*
 * Checks the guide that explains a scan in six phases, numbered 0 to 5 in code and 1 to 6 in its
 * labels. A ScanProgress is first reduced to an active stage index; that index, the scanning,
 * paused and reduced-motion flags and a clock value then select the message. The rail colours its
 * segments from the active and the previewed index. The animation helpers take the time as an
 * argument, so the expected values can be computed exactly without waiting on a real clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/presenters/mainwindow/ScanGuide.hpp"
#include "app/presenters/ScanProgressFixtures.hpp"

namespace veradon {
namespace {


TEST(ScanGuideTest, TheActiveStageFollowsTheFirstRuleThatHolds) {
    struct Case {
        const char* name;
        ScanProgress progress;
        int expected;
    };
    // Later work outranks earlier work when several counters are set: prefilter and hash totals
    // together give 2, hash and probe totals give 3. With no counters, findDuplicates alone
    // already gives 1.
    const Case cases[] = {
        {"no phase", test::progressIn(std::nullopt), 0},
        {"indexing", test::progressIn(ScanPhase::indexLibrary, [](auto& p) { p.discoveredVideos = 50; }), 0},
        {"finding duplicates, nothing counted", test::progressIn(ScanPhase::findDuplicates), 1},
        {"prefilter", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.exactPrefilterVideos = 3; }), 1},
        {"hashing", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.exactPrefilterVideos = p.exactHashVideos = 3; }), 2},
        {"screening", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.exactHashVideos = p.visualProbeVideos = 3; }), 3},
        {"fingerprinting 9 of 10", test::progressIn(ScanPhase::findDuplicates, [](auto& p) {
             p.visualCandidateVideos = 10;
             p.visualFingerprintedVideos = 9;
         }),
         4},
        {"fingerprinted 10 of 10", test::progressIn(ScanPhase::findDuplicates, [](auto& p) {
             // Once the fingerprinted count reaches the total, the guide moves on to stage 5
             // although the phase is still findDuplicates; at 9 of 10 it stays on 4.
             p.visualCandidateVideos = 10;
             p.visualFingerprintedVideos = 10;
         }),
         5},
        {"verifying wins over every counter", test::progressIn(ScanPhase::verifyMatches, [](auto& p) {
             p.visualCandidateVideos = 10;
             p.visualProbeVideos = 10;
         }),
         5},
    };
    for (const Case& c : cases) EXPECT_EQ(scan_guide::activeStageIndex(c.progress), c.expected) << c.name;
}

TEST(ScanGuideTest, TheMessageRotatesWithTheClockFromTheActiveStage) {
    const auto fingerprinting = test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.visualCandidateVideos = 10; });
    // The live expectations below are offsets from stage 4, so a different base would make the
    // whole table meaningless.
    ASSERT_EQ(scan_guide::activeStageIndex(fingerprinting), 4);
    struct Case {
        const char* name;
        bool scanning;
        bool reduceMotion;
        double time;
        int expectedID;
    };
    // The index is the base plus the number of whole 7.5 steps, modulo 6; the base is the active
    // stage when live and 0 when idle. Time 24.5 holds 3 whole steps, so (4 + 3) % 6 = 1. For
    // 818000000 there are 109066666 steps, which leave 4 after division by 6, so (4 + 4) % 6 = 2.
    // Time -7.5 is one step back, from 4 to 3. Reduced motion drops the steps and keeps the base.
    const Case cases[] = {
        {"live, three steps on from stage 4 wraps to 1", true, false, 3 * 7.5 + 2, 1},
        {"live, six steps come back to the active stage", true, false, 6 * 7.5, 4},
        {"live at time 0 shows the active stage", true, false, 0, 4},
        {"just before a step", true, false, 7.4999, 4},
        {"at a 2001-based tick: 109066666 steps", true, false, 818000000.0, 2},
        {"negative time wraps to a non-negative index", true, false, -7.5, 3},
        {"idle starts from phase 1", false, false, 2 * 7.5, 2},
        {"idle at time 0", false, false, 0, 0},
        {"reduced motion shows the active stage whatever the time", true, true, 3 * 7.5, 4},
        {"reduced motion while idle shows phase 1", false, true, 3 * 7.5, 0},
    };
    const auto timeline = scan_guide::scanTimeline();
    for (const Case& c : cases) {
        const auto message = scan_guide::currentMessage(fingerprinting, c.scanning, false, c.reduceMotion, c.time);
        EXPECT_EQ(message.id, c.expectedID) << c.name;
        EXPECT_EQ(message, timeline[static_cast<std::size_t>(c.expectedID)]) << c.name;
    }
    const auto shown = scan_guide::currentMessage(fingerprinting, true, false, false, 3 * 7.5 + 2);
    EXPECT_EQ(shown.title, "Filter obvious twins");
    // The label adds one to the zero-based id, so id 1 reads as phase 2.
    EXPECT_EQ(scan_guide::phaseLabel(shown), "Phase 2 of 6");
}

TEST(ScanGuideTest, ThePausedMessageKeepsThePhaseAndTipOfTheActiveStage) {
    const auto hashing = test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.exactHashVideos = 3; });
    // The time is chosen so that rotation would show: 123456 holds 16460 whole steps, which leave
    // 2, and a running guide would be on (2 + 2) % 6 = 4. The paused message must stay on id 2.
    const auto paused = scan_guide::currentMessage(hashing, true, true, false, 123456.0);
    const auto confirm = scan_guide::scanTimeline()[2];
    EXPECT_EQ(paused.title, "Scan paused");
    EXPECT_EQ(paused.detail, "Veradon keeps the current phase ready. Resume when this computer is free again.");
    EXPECT_EQ(paused.systemImage, "pause.fill");
    EXPECT_EQ(paused.tint, "orange");
    EXPECT_EQ(paused.id, 2);
    // Title, detail, image and tint are replaced by the paused ones, but the tip still comes from
    // the timeline entry of the active stage.
    EXPECT_EQ(paused.tip, confirm.tip);
    EXPECT_EQ(confirm.title, "Confirm exact copies");
    EXPECT_EQ(scan_guide::phaseLabel(paused), "Phase 3 of 6");
}

TEST(ScanGuideTest, TheRailMarksThePreviewReachedAndLaterPhases) {
    const auto timeline = scan_guide::scanTimeline();
    struct Case {
        const char* name;
        int active;
        int preview;
        std::vector<double> opacities;
    };
    // The previewed segment gets 0.95 even if it lies beyond or on the active one; otherwise
    // segments up to and including the active index get 0.52 and later ones 0.11. With active 4
    // and preview 1, segments 0, 2, 3 and 4 are at 0.52 and only segment 5 is at 0.11.
    const Case cases[] = {
        {"live at stage 4 previewing phase 2", 4, 1, {0.52, 0.95, 0.52, 0.52, 0.52, 0.11}},
        {"paused at stage 2", 2, 2, {0.52, 0.52, 0.95, 0.11, 0.11, 0.11}},
        {"idle after a finished scan", 5, 0, {0.95, 0.52, 0.52, 0.52, 0.52, 0.52}},
        {"idle from the start", 0, 0, {0.95, 0.11, 0.11, 0.11, 0.11, 0.11}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 6; ++i) {
            const auto segment = scan_guide::railFill(i, timeline[static_cast<std::size_t>(i)], c.active, c.preview);
            EXPECT_DOUBLE_EQ(segment.opacity, c.opacities[static_cast<std::size_t>(i)]) << c.name << " segment " << i;
            // Unreached segments lose their phase colour and turn white. The exact comparison of
            // doubles relies on railFill returning the plain value 0.11, not a computed one.
            EXPECT_EQ(segment.tint, segment.opacity == 0.11 ? "white" : timeline[static_cast<std::size_t>(i)].tint)
                << c.name << " segment " << i;
            // The stronger border depends on the preview alone; the active segment gets no border
            // of its own.
            EXPECT_DOUBLE_EQ(segment.borderOpacity, i == c.preview ? 0.30 : 0.08) << c.name << " segment " << i;
        }
    }
    EXPECT_EQ(scan_guide::railAccessibilityValue(0), "Currently phase 1 of 6");
}

TEST(ScanGuideTest, TheIconAndBandMoveOnlyWhileLive) {
    // Each bar is a sine wave shifted by 0.72 per index, so the bars differ even at time 0. The
    // sine lies between -1 and 1, so the opacity runs from 0.34 + 0.22 * 0 = 0.34 to 0.34 + 0.22 *
    // 2 = 0.78.
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(scan_guide::slotOpacity(i, 0), 0.34 + 0.22 * (1 + std::sin(0.72 * i))) << i;
        EXPECT_DOUBLE_EQ(scan_guide::slotOpacity(i, 5.5), 0.34 + 0.22 * (1 + std::sin(0.72 * i + 2.2 * 5.5))) << i;
    }
    // Bars pulse between 0.34 and 0.78.
    EXPECT_NEAR(scan_guide::slotOpacity(0, std::asin(1.0) / 2.2), 0.78, 1e-12);
    // Time passes through only when scanning, not paused and without reduced motion. Otherwise it
    // is pinned to 0, which freezes the bars in their time-0 pattern instead of hiding them.
    EXPECT_DOUBLE_EQ(scan_guide::animationTime(true, false, false, 42), 42);
    EXPECT_DOUBLE_EQ(scan_guide::animationTime(true, false, true, 42), 0);
    EXPECT_DOUBLE_EQ(scan_guide::animationTime(true, true, false, 42), 0);
    EXPECT_DOUBLE_EQ(scan_guide::animationTime(false, false, false, 42), 0);
    // The drift swings at most 18 to either side and is exactly 0 when not live, so the band rests
    // at its centre.
    EXPECT_DOUBLE_EQ(scan_guide::bandDrift(true, 2), 18 * std::sin(0.74 * 2));
    EXPECT_DOUBLE_EQ(scan_guide::bandDrift(false, 2), 0);
    EXPECT_DOUBLE_EQ(scan_guide::bandOpacity(true), 0.90);
    EXPECT_DOUBLE_EQ(scan_guide::bandOpacity(false), 0.44);
    EXPECT_TRUE(scan_guide::isLive(true, false, false));
    EXPECT_FALSE(scan_guide::isLive(true, false, true));
    EXPECT_FALSE(scan_guide::isLive(true, true, false));
    EXPECT_FALSE(scan_guide::isLive(false, false, false));
    EXPECT_EQ(scan_guide::modeLabel(true), "Live guide");
    EXPECT_EQ(scan_guide::modeLabel(false), "Ready guide");
}

} // namespace
} // namespace veradon
