/*
 * Tests the wording shown while an analysis is exported, imported or restored. A progress fraction
 * and the operation together pick the status sentence, and the operation alone picks the title and
 * the accessibility label. The table walks each operation through its phases in rising order of
 * progress.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/presenters/results/ScanArchiveProgressContent.hpp"

namespace veradon {
namespace {

using Op = ScanArchiveOperation;

TEST(ScanArchiveProgressContentTest, TheSentenceChangesOnEachBoundItselfNotAfterIt) {
    struct Case {
        Op operation;
        double progress;
        const char* sentence;
    };
    // A bound belongs to the phase it starts: an export at 0.7999 is still collecting, while 0.8
    // is already encoding. The values just below 0.8, 0.93 and, for an import, 0.4 pin those
    // bounds from both sides. The last row covers a progress that is not a number: comparisons
    // such as "less than" are false for it, and the expected sentence is that of the last restore
    // phase.
    const Case cases[] = {
        {Op::exportArchive, 0.0, "Collecting cached analysis data."},
        {Op::exportArchive, 0.7999, "Collecting cached analysis data."},
        {Op::exportArchive, 0.8, "Encoding the analysis archive."},
        {Op::exportArchive, 0.9299, "Encoding the analysis archive."},
        {Op::exportArchive, 0.93, "Writing the archive to disk."},
        {Op::exportArchive, 1.0, "Writing the archive to disk."},
        {Op::importArchive, 0.0, "Reading the analysis archive."},
        {Op::importArchive, 0.22, "Decoding the analysis archive."},
        {Op::importArchive, 0.35, "Relinking scan folders."},
        {Op::importArchive, 0.3999, "Relinking scan folders."},
        {Op::importArchive, 0.4, "Importing cached analysis data."},
        {Op::importArchive, 0.82, "Restoring scan results."},
        {Op::restore, 0.01, "Reading the saved analysis."},
        {Op::restore, 0.2, "Decoding the saved analysis."},
        {Op::restore, 0.3, "Checking saved files and cache."},
        {Op::restore, 0.84, "Rebuilding duplicate groups."},
        {Op::restore, std::numeric_limits<double>::quiet_NaN(), "Rebuilding duplicate groups."},
    };
    for (const auto& c : cases) {
        // The message adds the operation as a number and the progress, since all rows share this
        // one check.
        EXPECT_EQ(scan_archive_progress::status(c.operation, c.progress), c.sentence)
            << static_cast<int>(c.operation) << " at " << c.progress;
    }
}

TEST(ScanArchiveProgressContentTest, EachOperationHasItsTitleAndBarLabel) {
    EXPECT_EQ(scan_archive_progress::title(Op::exportArchive), "Exporting analysis");
    EXPECT_EQ(scan_archive_progress::title(Op::importArchive), "Loading analysis");
    EXPECT_EQ(scan_archive_progress::title(Op::restore), "Restoring last analysis");
    EXPECT_EQ(scan_archive_progress::accessibilityLabel(Op::exportArchive), "Analysis export progress");
    EXPECT_EQ(scan_archive_progress::accessibilityLabel(Op::importArchive), "Analysis import progress");
    EXPECT_EQ(scan_archive_progress::accessibilityLabel(Op::restore), "Last analysis restore progress");
    // The input is a fraction of one, not a percentage: 0.42 gives 42%.
    EXPECT_EQ(scan_archive_progress::percentText(0.42), "42%");
}

} // namespace
} // namespace veradon
