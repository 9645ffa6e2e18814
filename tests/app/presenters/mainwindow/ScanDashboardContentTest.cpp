/*
 * Builds ScanProgress values by hand, runs them through ScanDashboardContent::make, and compares
 * the resulting stage rows, radar texts and metric tiles with literals. The counters in the
 * progress drive the rows and tiles, the second argument is the byte size shown in the space tile,
 * and the third switches the headline, detail and radar to their paused form. A last test fills
 * the counters with the widest supported values and checks that the room kept for a figure matches
 * the text it then shows.
 */
#include <gtest/gtest.h>

#include "app/presenters/mainwindow/ScanDashboardContent.hpp"
#include "app/presenters/common/WidestFigures.hpp"
#include "core/base/AppFormatters.hpp"

namespace veradon {
namespace {

TEST(ScanDashboardContentTest, StageRowsShowRawCountsAndCappedFills) {
    ScanProgress progress;
    progress.phase = ScanPhase::findDuplicates;
    progress.discoveredVideos = 40;
    progress.analyzedVideos = 45; // more than the total: a full bar, the raw numbers
    progress.exactPrefilterVideos = 40;
    progress.exactPrefilteredVideos = 12;
    // A four-digit and a five-digit count show that the text carries no thousands separators: the
    // row must read "1234 / 12345", not "1,234 / 12,345".
    progress.visualProbeVideos = 12345;
    progress.visualProbedVideos = 1234;
    const auto content = ScanDashboardContent::make(progress, 0, false);
    struct Row {
        const char* title;
        double value;
        const char* count;
        const char* tint;
    };
    // The fill is completed / total, cut off at 1 and zero without a total: 12 / 40 gives 0.3, 45
    // / 40 gives 1.0, 0 / 0 gives 0.0. The count text keeps the uncut numbers. The last row shows
    // a dash instead of "0 / 0" because the phase is still findDuplicates, before verification.
    const Row expected[] = {
        {"Checking metadata", 1.0, "45 / 40", "blue"},
        {"Quick exact prefilter", 0.3, "12 / 40", "yellow"},
        {"Hashing exact candidates", 0.0, "0 / 0", "orange"},
        {"Quick 5-frame screening", 1234.0 / 12345.0, "1234 / 12345", "cyan"},
        {"Fingerprinting visual candidates", 0.0, "0 / 0", "magenta"},
        {"Verifying pairs", 0.0, "\u2014", "orange"},
    };
    // This has to stop the test on a mismatch, since the loop below indexes content.stages by the
    // length of the expected table and would read past the end of a shorter list.
    ASSERT_EQ(content.stages.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(content.stages[i].title, expected[i].title) << i;
        EXPECT_DOUBLE_EQ(content.stages[i].value, expected[i].value) << i;
        EXPECT_EQ(content.stages[i].count, expected[i].count) << i;
        EXPECT_EQ(content.stages[i].tint, expected[i].tint) << i;
    }
    EXPECT_EQ(content.stages[1].accessibilityValue, AppFormatters::percent(0.3) + ", 12 / 40");
}

TEST(ScanDashboardContentTest, PausedDashboardsSayHowToContinueAndHideThePatienceNote) {
    ScanProgress large;
    large.phase = ScanPhase::findDuplicates;
    // The patience note needs a large screening total; 12000 is above the 10000 where it starts.
    // With a small total the note would be absent anyway, and the paused check below would prove
    // nothing.
    large.visualProbeVideos = 12000;
    large.visualProbedVideos = 500;

    const auto running = ScanDashboardContent::make(large, 0, false);
    EXPECT_EQ(running.headline, "Quick 5-frame screening");
    ASSERT_TRUE(running.patienceNote.has_value());
    EXPECT_EQ(running.radarSymbol, "film.stack.fill");
    EXPECT_EQ(running.radarCaption, "scan progress");

    // Only the paused flag differs from the running call, so the changed headline, detail, symbol
    // and caption come from pausing and not from the counters.
    const auto paused = ScanDashboardContent::make(large, 0, true);
    EXPECT_EQ(paused.headline, "Scan paused");
    EXPECT_EQ(paused.detail, "Press Resume Scan when you want to continue.");
    EXPECT_FALSE(paused.patienceNote.has_value());
    EXPECT_EQ(paused.radarSymbol, "pause.fill");
    EXPECT_EQ(paused.radarCaption, "paused");
    // Pausing keeps the reached percentage on the radar; only the symbol and caption around it
    // change.
    EXPECT_EQ(paused.radarPercent, AppFormatters::percent(paused.overallFraction));
}

TEST(ScanDashboardContentTest, MetricTilesAreUpperCasedReadAsLabelAndValueAndTheNoResultsTileAlwaysReadsZero) {
    ScanProgress progress;
    progress.discoveredVideos = 1200;
    progress.analyzedVideos = 7;
    progress.exactPrefilterVideos = 30;
    progress.visualCandidateVideos = 4;
    progress.probableGroups = 2;
    const auto content = ScanDashboardContent::make(progress, 0, false);
    // The fields are the upper-cased title, the value, a tint, the spoken "label: value" text in
    // normal case, and the widest text the tile keeps room for. The space tile reads "Zero KB"
    // because make was given 0 bytes.
    const std::vector<ScanMetricChipContent> metrics{{"FOUND", "1200", "blue", "Found: 1200", "999999"},
                                                     {"EXACT POOL", "30", "yellow", "Exact pool: 30", "999999"},
                                                     {"VISUAL HITS", "4", "cyan", "Visual hits: 4", "999999"},
                                                     {"GROUPS", "2", "green", "Groups: 2", "999999"},
                                                     {"SPACE", "Zero KB", "orange", "Space: Zero KB", "999.99 GB"}};
    EXPECT_EQ(content.metrics, metrics);

    // A non-zero group count makes the "0" below meaningful: the no-results tile must ignore
    // probableGroups, while the videos-checked tile still follows analyzedVideos.
    progress.probableGroups = 9;
    const std::vector<ScanMetricChipContent> noResults{{"VIDEOS CHECKED", "7", "blue", "Videos checked: 7", ""},
                                                       {"DUPLICATE GROUPS FOUND", "0", "green", "Duplicate groups found: 0", ""}};
    EXPECT_EQ(ScanDashboardContent::noResultsMetrics(progress), noResults);
}

// The room each figure keeps is the text it shows at the largest counts and size it keeps room for:
// a stage's count (the verification's pairs and files among them), a tile's value and the percent.
TEST(ScanDashboardContentTest, EveryFigureKeepsRoomForTheTextItShowsAtTheWidestCounts) {
    const std::int64_t n = widest_figures::kCount;
    ScanProgress progress;
    // The verification row shows counts only in this phase. In an earlier one it would show a
    // dash, which could not equal its widest count.
    progress.phase = ScanPhase::verifyMatches;
    for (std::int64_t* count :
         {&progress.discoveredVideos, &progress.analyzedVideos, &progress.exactPrefilterVideos,
          &progress.exactPrefilteredVideos, &progress.exactHashVideos, &progress.exactHashedVideos,
          &progress.visualProbeVideos, &progress.visualProbedVideos, &progress.visualCandidateVideos,
          &progress.visualFingerprintedVideos, &progress.candidatePairs, &progress.verifiedPairs,
          &progress.probableGroups}) {
        *count = n;
    }
    progress.verificationAssetVideos = n;
    progress.verificationAssetsPrepared = n;
    const auto content = ScanDashboardContent::make(progress, widest_figures::kBytes, false);
    for (const auto& row : content.stages) EXPECT_EQ(row.count, row.widestCount) << row.title;
    EXPECT_EQ(content.stages.back().widestCount, "999999 / 999999 pairs \u2022 999999 / 999999 files");
    for (const auto& tile : content.metrics) EXPECT_EQ(tile.value, tile.widestValue) << tile.title;
    // The percent is at its widest text only when the scan is complete, so the comparison after
    // this line depends on it. With completed equal to total in the stages, the stage weights add
    // up to 1.
    ASSERT_DOUBLE_EQ(content.overallFraction, 1.0);
    EXPECT_EQ(content.radarPercent, content.radarWidestPercent);
}

} // namespace
} // namespace veradon
