/*
 * Checks how a CleanupPlan and a busy flag become the cleanup bar: which buttons are enabled, what
 * the summary lines say, and which risk badges appear. A plan that would leave a duplicate group
 * without a copy blocks both moves and turns the detail line into a warning. The helper below
 * builds plans with a fixed size, so the expected texts vary only with the files, folders and
 * emptied groups passed in.
 */
#include <gtest/gtest.h>

#include "app/presenters/results/CleanupBarContent.hpp"

namespace veradon {
namespace {

CleanupPlan plan(std::set<std::string> files, std::set<std::string> folders = {}, std::set<std::string> emptied = {}) {
    CleanupPlan p;
    // The same ids fill both sets, so files is copied twice rather than moved; moving it here
    // would leave the second set without its contents.
    p.assetIDs = files;
    p.affectedAssetIDs = files;
    p.folderPaths = std::move(folders);
    p.groupsWithoutRemainingCopies = std::move(emptied);
    p.recoverableBytes = 1'200'000'000;
    return p;
}

struct BarCase {
    const char* name;
    CleanupPlan plan;
    bool busy;
    bool deselect, toFolder, toTrash;
    std::string detail;
    bool warning;
};

TEST(CleanupBarContentTest, EnableRulesAndSummaryFollowThePlanAndTheBusyState) {
    const std::string safeHelp = "Move the reviewed selection to Trash.";
    const std::string unsafeHelp = "Keep at least one copy in every duplicate group before moving files to Trash.";
    CleanupPlan foldersOnly = plan({}, {"/v/a"});
    // Moving to a folder needs selected files, so a plan with only folders can go to the Trash but
    // not to a folder. Busy disables all three buttons. An emptied group disables both moves but
    // leaves deselecting available, which is the way out of that state.
    const BarCase cases[] = {
        {"nothing selected", CleanupPlan{}, false, false, false, false, "Zero KB selected · Review before moving", false},
        {"files", plan({"a", "b"}), false, true, true, true, "1.2 GB selected · Review before moving", false},
        {"busy", plan({"a", "b"}), true, false, false, false, "1.2 GB selected · Review before moving", false},
        {"a folder without known videos", foldersOnly, false, true, false, true, "1.2 GB selected · Review before moving", false},
        {"a group would be emptied", plan({"a", "b"}, {}, {"g1", "g2"}), false, true, false, false,
         "2 duplicate groups would have no copy left", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bar = CleanupBarContent::make(c.plan, c.busy);
        EXPECT_EQ(bar.canDeselectAll, c.deselect);
        EXPECT_EQ(bar.canMoveToFolder, c.toFolder);
        EXPECT_EQ(bar.canMoveToTrash, c.toTrash);
        EXPECT_EQ(bar.detailLine, c.detail);
        EXPECT_EQ(bar.detailIsWarning, c.warning);
        // The help text follows the plan's safety alone; being busy disables the button without
        // changing its explanation.
        EXPECT_EQ(bar.moveToTrashHelp, c.plan.isSafeToMove() ? safeHelp : unsafeHelp);
    }
    EXPECT_EQ(CleanupBarContent::make(plan({"a", "b", "c"}, {"/v/x"}), false).filesLine, "Files: 3 · Folders: 1");
}

TEST(CleanupBarContentTest, BadgesAppearUnderTheirConditionsInTheirOrder) {
    CleanupPlan p = plan({"a"}, {}, {"g"});
    // The four counts differ (1 from the emptied set, then 2, 3 and 4), so a badge showing the
    // wrong counter or standing in the wrong place fails the comparison. Only the bundle badge
    // sets the flag and carries an action text.
    p.taggedAssetCount = 2;
    p.bundleAssetCount = 3;
    p.protectedSkippedCount = 4;
    const auto badges = CleanupBarContent::make(p, false).badges;
    const std::vector<RiskBadgeContent> expected = {
        {"1", "exclamationmark.triangle.fill", "red", "groups with no remaining copy", false, ""},
        {"2", "tag.fill", "yellow", "tagged", false, ""},
        {"3", "shippingbox.fill", "orange", "bundle", true, "Review 3 videos in media bundles"},
        {"4", "lock.fill", "secondary", "skipped", false, ""},
    };
    EXPECT_EQ(badges, expected);

    // A badge appears only for a non-zero count: one tagged video gives exactly one badge, and a
    // plain plan gives none.
    CleanupPlan onlyTags = plan({"a"});
    onlyTags.taggedAssetCount = 1;
    const auto one = CleanupBarContent::make(onlyTags, false).badges;
    ASSERT_EQ(one.size(), 1U);
    EXPECT_EQ(one[0].systemImage, "tag.fill");
    EXPECT_TRUE(CleanupBarContent::make(plan({"a"}), false).badges.empty());
}

} // namespace
} // namespace veradon
