/*
 * Pins the exact text that a MergeRecoveryReport builds for an interrupted merge. Each test fills
 * the report's fields by hand and compares message() with a complete expected string, so wording,
 * line order and the lack of a trailing newline are all fixed. The first two tests change one
 * report step by step, so each check also depends on fields set earlier; the last builds a new
 * report per case. Paths are plain strings here, and no folder is created or moved.
 */
#include <gtest/gtest.h>

#include "app/fileops/merge/MergeRecoveryReport.hpp"

namespace veradon {
namespace {

using Reason = MergeRecoveryReport::Reason;

// The lines are grouped by reason in a fixed order, not in the order the items were pushed: the
// lastCopy clips go in first, yet edited.mov, kept as changed, is printed above them. Trashed
// items follow the kept ones.
TEST(MergeRecoveryReport, SaysWhereEachKindOfLeftoverIsAndNamesAtMostTenItems) {
    MergeRecoveryReport report;
    report.sourcePath = "/data/Import";
    report.targetPath = "/data/Archive";
    // Twelve clips are two over the limit of ten, so the line names clip 1 to clip 10 and ends
    // with "and 2 more items".
    for (int i = 1; i <= 12; ++i) report.kept.push_back({"clip " + std::to_string(i) + ".mov", Reason::lastCopy});
    report.kept.push_back({"edited.mov", Reason::changed});
    report.kept.push_back({"Old", Reason::unproven});
    report.trashed = {"staged.mov"};
    EXPECT_FALSE(report.isClean());
    EXPECT_EQ(report.message(),
              "A merge of /data/Import into /data/Archive was interrupted. Veradon undid what it could and deleted "
              "nothing else.\n"
              "Left in /data/Archive because they changed since the merge: edited.mov\n"
              "Left in /data/Archive because /data/Import no longer holds their originals: clip 1.mov, clip 2.mov, "
              "clip 3.mov, clip 4.mov, clip 5.mov, clip 6.mov, clip 7.mov, clip 8.mov, clip 9.mov, clip 10.mov and 2 "
              "more items\n"
              "Left in /data/Archive because the merge's record cannot prove them unchanged: Old\n"
              "Copies moved to the Trash because /data/Import no longer holds their originals: staged.mov");

    // Cuts the list to clip 1 to clip 11, which drops clip 12, edited.mov and Old together. Eleven
    // is one over the limit and brings out the singular "1 more item".
    report.kept.resize(11);
    // Pushed last but expected first, which places added before lastCopy.
    report.kept.push_back({"mine.mov", Reason::added});
    // An empty list must drop its whole line, heading included.
    report.trashed.clear();
    EXPECT_EQ(report.message(),
              "A merge of /data/Import into /data/Archive was interrupted. Veradon undid what it could and deleted "
              "nothing else.\n"
              "Left in /data/Archive because they were added since the merge: mine.mov\n"
              "Left in /data/Archive because /data/Import no longer holds their originals: clip 1.mov, clip 2.mov, "
              "clip 3.mov, clip 4.mov, clip 5.mov, clip 6.mov, clip 7.mov, clip 8.mov, clip 9.mov, clip 10.mov and 1 "
              "more item");

    // With nothing kept and nothing trashed, the finished outcome gives its first line alone.
    report.kept.clear();
    report.outcome = MergeRecoveryReport::Outcome::finished;
    EXPECT_EQ(report.message(), "A merge of /data/Import into /data/Archive was interrupted after it had finished. "
                                "Veradon cleaned up after it.");
}

// A staging folder that is not the merge's own is named last, whatever else the report says.
TEST(MergeRecoveryReport, SaysWhenItLeftTheStagingFolderAlone) {
    MergeRecoveryReport report;
    report.sourcePath = "/data/Import";
    report.targetPath = "/data/Archive";
    report.leftStagingPath = "/data/.tessalin-merge-1";
    const std::string left = "/data/.tessalin-merge-1 is not the merge's own working folder, so Veradon left it as "
                             "it is and moved nothing through it.";
    // Nothing is kept or trashed yet, so the folder left alone is enough to make the report not
    // clean.
    EXPECT_FALSE(report.isClean());
    EXPECT_EQ(report.message(), "A merge of /data/Import into /data/Archive was interrupted. Veradon undid what it "
                                "could and deleted nothing else.\n" + left);

    // The pushed order is again the reverse of the printed one: added comes before noStaging.
    report.kept = {{"new.mov", Reason::noStaging}, {"mine.mov", Reason::added}};
    EXPECT_EQ(report.message(), "A merge of /data/Import into /data/Archive was interrupted. Veradon undid what it "
                                "could and deleted nothing else.\n"
                                "Left in /data/Archive because they were added since the merge: mine.mov\n"
                                "Left in /data/Archive because the merge's working folder could not be used: new.mov\n" +
                                    left);

    // Only the first line depends on the outcome here; the line about the folder follows it
    // unchanged.
    report.kept.clear();
    report.outcome = MergeRecoveryReport::Outcome::finished;
    EXPECT_EQ(report.message(), "A merge of /data/Import into /data/Archive was interrupted after it had finished. "
                                "Veradon cleaned up after it.\n" + left);

    // Copies the Trash did not take stay in the folder left, said before it, with where it is now
    // when it was found.
    report.notTrashed = {"new.mov"};
    // The sentence is cut in two so that each check can put the folder's whereabouts in the
    // middle: "which was moved away from its place" while stagingLocation is empty, "now at
    // /data/renamed" once it is set.
    const std::string stay = "Copies whose originals /data/Import no longer holds stay in the merge's working folder";
    const std::string why = "because its name led elsewhere when they were to go to the Trash: new.mov\n";
    EXPECT_EQ(report.message(), "A merge of /data/Import into /data/Archive was interrupted after it had finished. "
                                "Veradon cleaned up after it.\n" + stay + ", which was moved away from its place, " +
                                    why + left);
    // Going back to rolledBack shows that the line about untrashed copies appears under either
    // outcome.
    report.outcome = MergeRecoveryReport::Outcome::rolledBack;
    report.stagingLocation = "/data/renamed";
    EXPECT_EQ(report.message(), "A merge of /data/Import into /data/Archive was interrupted. Veradon undid what it "
                                "could and deleted nothing else.\n" + stay + ", now at /data/renamed, " + why + left);
    // notTrashed still holds new.mov, so the report must stay not clean even without a folder left
    // at the old name.
    report.leftStagingPath.clear();
    EXPECT_FALSE(report.isClean()) << "copies left in the working folder";
}

// Copies the recovery could not check keep the report from saying the merge was undone; they are
// named with where the working folder was last seen, before a folder left at its name.
TEST(MergeRecoveryReport, NamesTheCopiesItCouldNotCheckAndWhereTheirFolderWasLastSeen) {
    // Ends in the middle of a sentence; each case adds what became of the folder, and the text in
    // kept closes the sentence.
    const std::string head = "A merge of /data/Import into /data/Archive was interrupted. Veradon undid what it could "
                             "and deleted nothing else.\nVeradon could not check the merge's copies of these items of "
                             "/data/Import because its working folder ";
    const std::string kept = "; the merge's record is kept to check them later: Batch, new.mov";
    // An empty location means the folder was not found again. In the third case the merge's folder
    // was moved and something else stands at its old name, so the message has to name both paths
    // and keep them apart.
    const struct {
        const char* location;
        const char* left;
        std::string expected;
    } cases[] = {
        {"", "", head + "is no longer at /data/.tessalin-merge-1 and was not found beside it" + kept},
        {"/data/renamed", "", head + "was moved from /data/.tessalin-merge-1 to /data/renamed, where they stay" + kept},
        {"/data/renamed", "/data/.tessalin-merge-1",
         head + "was moved from /data/.tessalin-merge-1 to /data/renamed, where they stay" + kept +
             "\n/data/.tessalin-merge-1 is not the merge's own working folder, so Veradon left it as it is and moved "
             "nothing through it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // The outcome is left at its initial value, for which message() must give the "undid what
        // it could" line.
        MergeRecoveryReport report;
        report.sourcePath = "/data/Import";
        report.targetPath = "/data/Archive";
        // The place where the folder used to be, which the expected text names in all three cases.
        report.stagingPath = "/data/.tessalin-merge-1";
        report.unchecked = {"Batch", "new.mov"};
        report.stagingLocation = c.location;
        report.leftStagingPath = c.left;
        // In the first case both paths are empty, so the unchecked names alone must make the
        // report not clean.
        EXPECT_FALSE(report.isClean());
        EXPECT_EQ(report.message(), c.expected);
    }
}

} // namespace
} // namespace veradon
