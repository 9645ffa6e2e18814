/*
 * Checks how a CleanupReport and two flags, whether an alternative is offered and whether it is
 * being prepared, become the texts and button states of the result sheet. The report decides the
 * count, folder, failure, receipt and collection parts, which stay empty when it has nothing for
 * them. The flags decide the alternative button and whether the sheet may close.
 */
#include <gtest/gtest.h>

#include "app/presenters/results/CleanupReportContent.hpp"

namespace veradon {
namespace {

// Sets only the two counts and leaves the rest at its defaults, so a test that adds one field sees
// the effect of that field alone.
CleanupReport report(std::int64_t moved, std::int64_t requested) {
    CleanupReport r;
    r.movedCount = moved;
    r.requestedCount = requested;
    return r;
}

TEST(CleanupReportContentTest, AllMovedWithOneReceiptShowsCountsAndTheReceiptButtonOnly) {
    CleanupReport r = report(5, 5);
    r.receiptURLs = {FileURL("/home/u/receipts/move-2026.json")};
    const auto content = CleanupReportContent::make(r, false, false);
    EXPECT_EQ(content.title, "Cleanup result");
    EXPECT_EQ(content.countLine, "Moved 5 of 5 selected videos.");
    EXPECT_FALSE(content.folderLine);
    EXPECT_FALSE(content.failureMessage);
    EXPECT_FALSE(content.failureNote);
    EXPECT_TRUE(content.collectionGuidance.empty());
    EXPECT_TRUE(content.collectionPaths.empty());
    // The label uses just the file name after the dash, while the second value keeps the full
    // path.
    const std::vector<CleanupReportContent::Receipt> receipts = {
        {"Show Move Receipt — move-2026.json", "/home/u/receipts/move-2026.json"}};
    EXPECT_EQ(content.receipts, receipts);
    EXPECT_FALSE(content.showsAlternative);
    EXPECT_TRUE(content.doneEnabled);
    EXPECT_TRUE(content.canDismiss);
}

TEST(CleanupReportContentTest, ConditionalElementsFollowTheReport) {
    CleanupReport r = report(2, 5);
    r.movedFolderCount = 1;
    r.failureMessage = "The Trash is unavailable.";
    // The "#" in the second path must survive as an ordinary character; treated as the start of a
    // URL fragment, it would cut the path to "/mnt/b/" in the list checked below.
    r.collectionURLs = {FileURL("/mnt/a/Veradon collection", true), FileURL("/mnt/b/#recycle/Veradon", true)};
    const auto content = CleanupReportContent::make(r, false, false);
    EXPECT_EQ(content.countLine, "Moved 2 of 5 selected videos.");
    EXPECT_EQ(content.folderLine, "1 folder moved to Trash.");
    EXPECT_EQ(content.failureMessage, "The Trash is unavailable.");
    EXPECT_EQ(content.failureNote, "Files that were not moved remain selected. Review the result before trying again.");
    // The guidance is indexed next, so a wrong size has to end the test here. Only the opening
    // words are compared, which leaves the rest of the wording free to change.
    ASSERT_EQ(content.collectionGuidance.size(), 2U);
    EXPECT_TRUE(content.collectionGuidance[0].starts_with("The files are in the folders below. You can remove them in "
                                                          "the file manager or manage"));
    EXPECT_TRUE(content.collectionGuidance[1].starts_with("To free space, go to the parent folder"));
    EXPECT_EQ(content.collectionPaths,
              (std::vector<std::string>{"/mnt/a/Veradon collection", "/mnt/b/#recycle/Veradon"}));
    EXPECT_FALSE(content.showsAlternative);
}

// While the alternative is prepared the sheet cannot close and both buttons wait.
TEST(CleanupReportContentTest, TheAlternativeButtonAndDoneFollowThePreparation) {
    struct Case {
        bool offered, preparing;
        bool shows, enabled, spinner, done, dismiss;
    };
    // The button shows when offered, is enabled when offered and not preparing, and spins when
    // both hold. Done and dismiss depend on preparing alone: in the last case nothing is offered
    // and no button shows, yet the sheet still stays open until preparation ends.
    const Case cases[] = {
        {false, false, false, false, false, true, true},
        {true, false, true, true, false, true, true},
        {true, true, true, false, true, false, false},
        {false, true, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const auto content = CleanupReportContent::make(report(1, 3), c.offered, c.preparing);
        SCOPED_TRACE(testing::Message() << "offered " << c.offered << ", preparing " << c.preparing);
        EXPECT_EQ(content.showsAlternative, c.shows);
        EXPECT_EQ(content.alternativeEnabled, c.enabled);
        EXPECT_EQ(content.showsAlternativeSpinner, c.spinner);
        EXPECT_EQ(content.doneEnabled, c.done);
        EXPECT_EQ(content.canDismiss, c.dismiss);
    }
}

} // namespace
} // namespace veradon
