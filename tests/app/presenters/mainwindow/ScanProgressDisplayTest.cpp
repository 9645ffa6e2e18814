/*
 * Checks the rules that turn raw ScanProgress counters into fractions, counts, headlines, details
 * and notes. Single-stage fractions are weighted into one overall fraction, and a stage that later
 * work has overtaken counts as complete even if its own counters never filled. The phase, the
 * counters and the text in currentFile all steer the result, and certain currentFile texts mark
 * the report as finished. The cases start from a progress in a given phase and change only the
 * fields that matter to the rule under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/presenters/mainwindow/ScanProgressDisplay.hpp"
#include "app/presenters/ScanProgressFixtures.hpp"

namespace veradon {
namespace {

namespace display = scan_progress_display;

TEST(ScanProgressDisplayTest, AStageFractionIsZeroWithoutATotalAndCappedAtOne) {
    struct Case {
        std::int64_t completed;
        std::int64_t total;
        double expected;
    };
    // A total of zero or below gives 0, which also avoids dividing by zero. The cap works only at
    // the top: 12 of 10 becomes 1.0, while -2 of 4 stays at -0.5.
    for (const Case& c : {Case{5, 0, 0.0}, Case{12, 10, 1.0}, Case{1, 4, 0.25}, Case{0, 7, 0.0}, Case{3, -1, 0.0},
                          Case{-2, 4, -0.5}}) {
        EXPECT_DOUBLE_EQ(display::stageFraction(c.completed, c.total), c.expected) << c.completed << " of " << c.total;
    }
}


TEST(ScanProgressDisplayTest, TheOverallFractionWeighsTheStagesAndCountsPassedStagesAsDone) {
    struct Case {
        const char* name;
        ScanProgress progress;
        double expected;
    };
    // The weights are 0.25 for metadata, 0.08 for the prefilter, 0.08 for hashing, 0.24 for
    // screening, 0.23 for fingerprinting and 0.12 for verification, together 1. Half the metadata
    // therefore gives 0.25 * 0.5 = 0.125. Changing one weight means changing another, or a
    // complete scan would no longer end at 1.
    const Case cases[] = {
        {"nothing yet", test::progressIn(ScanPhase::indexLibrary), 0.0},
        {"half the metadata", test::progressIn(ScanPhase::indexLibrary, [](auto& p) { p.discoveredVideos = 10; p.analyzedVideos = 5; }),
         0.125},
        // The prefilter was skipped but hashing began: its 0.08 counts in full.
        {"skipped prefilter", test::progressIn(ScanPhase::findDuplicates, [](auto& p) {
             p.discoveredVideos = p.analyzedVideos = 4;
             // Hashing 1 of 4 adds a quarter of its own 0.08, so the sum is 0.25 + 0.08 + 0.02 =
             // 0.35. Without the credit for the prefilter the bar would lose 0.08 whenever that
             // stage had nothing to do.
             p.exactHashVideos = 4;
             p.exactHashedVideos = 1;
         }),
         0.25 + 0.08 + 0.08 * 0.25},
        {"verifying half of everything", test::progressIn(ScanPhase::verifyMatches, [](auto& p) {
             p.discoveredVideos = p.analyzedVideos = 10;
             // Prefilter, hashing, screening and fingerprinting have no counters here and still
             // count in full because the phase is verifyMatches: 0.88 for the passed stages plus
             // 0.12 * 0.5 gives 0.94.
             p.verificationAssetVideos = 80;
             p.verificationAssetsPrepared = 40;
             p.candidatePairs = 20;
             p.verifiedPairs = 10;
         }),
         0.25 + 0.08 + 0.08 + 0.24 + 0.23 + 0.12 * 0.5},
        {"built groups whatever the counters", test::progressIn(ScanPhase::indexLibrary, [](auto& p) {
             p.discoveredVideos = 100;
             // The finishing text overrides everything else: with the phase still at indexLibrary
             // and 0 of 100 videos analyzed, the counters alone would give 0.
             p.currentFile = "Built duplicate groups";
         }),
         1.0},
        {"no groups found ends it too", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.currentFile = "No duplicate groups found"; }),
         1.0},
    };
    // The tolerance absorbs rounding, because summing decimal weights such as 0.08 and 0.23 in
    // doubles need not give the same last bit in a different order.
    for (const Case& c : cases) EXPECT_NEAR(display::overallFraction(c.progress), c.expected, 1e-12) << c.name;
}

TEST(ScanProgressDisplayTest, VerificationWeighsFilesAndPairsAndShowsItsCounts) {
    // Files and pairs are both exactly half done, so the combined fraction is 0.5 for any split of
    // weights that adds up to one. This case fixes the combination, not the split.
    const auto withFiles = test::progressIn(ScanPhase::verifyMatches, [](auto& p) {
        p.verificationAssetVideos = 80;
        p.verificationAssetsPrepared = 40;
        p.candidatePairs = 20;
        p.verifiedPairs = 10;
    });
    EXPECT_DOUBLE_EQ(display::verificationFraction(withFiles), 0.5);
    EXPECT_EQ(display::verificationDisplayCount(withFiles), "10 / 20 pairs \u2022 40 / 80 files");

    // With no files to prepare, the pairs carry the whole fraction and the text drops to the bare
    // "10 / 20" without units.
    const auto pairsOnly = test::progressIn(ScanPhase::verifyMatches, [](auto& p) {
        p.candidatePairs = 20;
        p.verifiedPairs = 10;
    });
    EXPECT_EQ(display::verificationDisplayCount(pairsOnly), "10 / 20");
    EXPECT_DOUBLE_EQ(display::verificationFraction(pairsOnly), display::pairVerificationFraction(pairsOnly));
    EXPECT_DOUBLE_EQ(display::verificationFraction(pairsOnly), 0.5);

    // The same pair counts before verifyMatches are ignored: the fraction is 0 and the count is a
    // dash, so leftover or early numbers do not look like verification progress.
    const auto earlier = test::progressIn(ScanPhase::findDuplicates, [](auto& p) {
        p.candidatePairs = 20;
        p.verifiedPairs = 10;
    });
    EXPECT_DOUBLE_EQ(display::verificationFraction(earlier), 0.0);
    EXPECT_EQ(display::verificationDisplayCount(earlier), "\u2014");
    EXPECT_EQ(display::verificationDisplayTitle(), "Verifying pairs");

    // Without candidate pairs the pair share waits for the finished report.
    EXPECT_DOUBLE_EQ(display::pairVerificationFraction(test::progressIn(ScanPhase::verifyMatches)), 0.0);
    EXPECT_DOUBLE_EQ(display::pairVerificationFraction(test::progressIn(ScanPhase::verifyMatches, [](auto& p) {
                         p.currentFile = "Built duplicate groups";
                     })),
                     1.0);
}

TEST(ScanProgressDisplayTest, HeadlineDetailAndPatienceNoteFollowTheirRules) {
    struct Case {
        const char* name;
        ScanProgress progress;
        std::string headline;
        std::string detail;
        std::optional<std::string> note;
    };
    // This note belongs to the transition texts in currentFile and appears without any large
    // counter; the two notes after it depend on the size of the screening or fingerprinting total.
    const std::string nextStageNote =
        "After a very large visual pass, preparing the next stage can take 30+ minutes. Keep Veradon open.";
    const std::string screeningNote = "The 5-frame screening can take hours on very large libraries. Keep Veradon open.";
    const std::string fingerprintNote =
        "Full visual fingerprinting can take hours on very large libraries. Keep Veradon open.";
    // The headline follows the unfinished stage, and the detail falls back to a text for the phase
    // when currentFile is empty. The large-library notes start at a total of 10000 inclusive, so
    // 9999 gives none, and they need the findDuplicates phase: 500 of 12000 screened during
    // verifyMatches keeps the screening headline but has no note. A progress without a phase falls
    // through to the report headline.
    const Case cases[] = {
        {"finding videos", test::progressIn(ScanPhase::indexLibrary), "Finding videos", "Finding videos", std::nullopt},
        {"no phase", ScanProgress{}, "Finishing the match report", "Preparing local-only analysis.", std::nullopt},
        {"checking", test::progressIn(ScanPhase::indexLibrary, [](auto& p) { p.discoveredVideos = 3; p.analyzedVideos = 1; p.currentFile = "/v/a.mp4"; }),
         "Checking your video library", "/v/a.mp4", std::nullopt},
        {"prefilter", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.exactPrefilterVideos = 4; p.exactPrefilteredVideos = 1; }),
         "Quick exact prefilter", "Preparing match candidates", std::nullopt},
        {"hashing", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.exactHashVideos = 4; }), "Hashing exact candidates",
         "Preparing match candidates", std::nullopt},
        {"screening below the threshold", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.visualProbeVideos = 9999; p.visualProbedVideos = 5; }),
         "Quick 5-frame screening", "Preparing match candidates", std::nullopt},
        {"screening at the threshold", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.visualProbeVideos = 10000; p.visualProbedVideos = 5; }),
         "Quick 5-frame screening", "Preparing match candidates", screeningNote},
        {"screening a large library", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.visualProbeVideos = 12000; p.visualProbedVideos = 500; }),
         "Quick 5-frame screening", "Preparing match candidates", screeningNote},
        {"large screening while verifying", test::progressIn(ScanPhase::verifyMatches, [](auto& p) { p.visualProbeVideos = 12000; p.visualProbedVideos = 500; }),
         "Quick 5-frame screening", "Preparing verification", std::nullopt},
        {"fingerprinting below the threshold", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.visualCandidateVideos = 9999; }),
         "Fingerprinting likely matches", "Preparing match candidates", std::nullopt},
        {"fingerprinting at the threshold", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.visualCandidateVideos = 10000; }),
         "Fingerprinting likely matches", "Preparing match candidates", fingerprintNote},
        {"verifying", test::progressIn(ScanPhase::verifyMatches, [](auto& p) { p.candidatePairs = 3; }), "Verifying visual proof",
         "Preparing verification", std::nullopt},
        {"candidate pool", test::progressIn(ScanPhase::findDuplicates), "Preparing visual candidate pool", "Preparing match candidates",
         std::nullopt},
        {"transition to visual matches", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.currentFile = "Preparing visual matches"; }),
         "Preparing visual matches", "Comparing 5-frame probes before full visual fingerprints.", nextStageNote},
        {"comparing candidates", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.currentFile = "Comparing candidates"; }),
         "Comparing candidates", "Building candidate pairs from exact hashes and visual fingerprints.", nextStageNote},
        {"preparing screening", test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.currentFile = "Preparing 5-frame screening"; }),
         "Preparing 5-frame screening", "Preparing 5-frame screening", nextStageNote},
        {"two active files win over the status", test::progressIn(ScanPhase::findDuplicates, [](auto& p) {
             p.currentFile = "Comparing candidates";
             // Active file names replace only the detail line, joined by a bullet with two spaces
             // on either side. The headline and the note still come from currentFile, so setting
             // both shows that the three results are chosen independently.
             p.activeFiles = std::vector<std::string>{"a.mov", "b.mov"};
         }),
         "Comparing candidates", "a.mov  \u2022  b.mov", nextStageNote},
    };
    // All three functions run on the same progress, so a case also pins which headline, detail and
    // note can appear together.
    for (const Case& c : cases) {
        EXPECT_EQ(display::scanHeadline(c.progress), c.headline) << c.name;
        EXPECT_EQ(display::scanDetail(c.progress), c.detail) << c.name;
        EXPECT_EQ(display::scanPatienceNote(c.progress), c.note) << c.name;
    }
}

TEST(ScanProgressDisplayTest, StagesCountAsPassedOnceALaterStageBegan) {
    // Being in findDuplicates is not enough to pass the prefilter; a later stage must have a
    // total, the phase must have moved on, or the report must be finished.
    EXPECT_FALSE(display::stageHasAdvancedPastExactPrefilter(test::progressIn(ScanPhase::findDuplicates)));
    EXPECT_TRUE(display::stageHasAdvancedPastExactPrefilter(test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.exactHashVideos = 1; })));
    EXPECT_TRUE(display::stageHasAdvancedPastExactHash(test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.visualProbeVideos = 1; })));
    // A screening total completes the hashing stage before it but not screening itself, which is
    // still running. This is what keeps the overall fraction from counting the current stage in
    // full.
    EXPECT_FALSE(display::stageHasAdvancedPastVisualProbes(test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.visualProbeVideos = 1; })));
    EXPECT_TRUE(display::stageHasAdvancedPastVisualProbes(test::progressIn(ScanPhase::verifyMatches)));
    // The finishing text passes the fingerprinting stage even with no counters and the phase still
    // at findDuplicates.
    EXPECT_TRUE(display::stageHasAdvancedPastVisualFingerprints(test::progressIn(ScanPhase::findDuplicates, [](auto& p) { p.currentFile = "Built duplicate groups"; })));
    // The status text (not set here) does not end the report: only currentFile does.
    EXPECT_FALSE(display::matchReportFinished(test::progressIn(ScanPhase::verifyMatches)));
}

} // namespace
} // namespace veradon
