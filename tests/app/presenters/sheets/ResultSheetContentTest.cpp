/*
 * Checks the contents that the result sheets show: the grid of proof frames, the store that hands
 * out frame images by token, the Smart Select report and the list reviewed before files go to the
 * Trash. Most tests build a model value by hand, pass it to a make function and compare the
 * finished texts, symbols and tints. Two tests go further and let CleanupPlanner derive the report
 * from match groups, so they fix the planner's counting together with the wording. The frame store
 * is shared by the whole process, so its test withdraws what it publishes.
 */
#include <gtest/gtest.h>

#include "app/cleanup/CleanupPlanner.hpp"
#include "app/presenters/inspector/ProofFrameGridContent.hpp"
#include "app/presenters/inspector/ProofFramePublications.hpp"
#include "app/presenters/sheets/SmartSelectReportContent.hpp"
#include "app/presenters/sheets/TrashSelectionReviewContent.hpp"
#include "platform/image/Bitmap.hpp"
#include "support/ModelFixtures.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

// One entry of the list stands for one copy: true gives it a small bitmap, false a null image as
// for a frame that could not be made. An empty list gives a frame without copies.
ProofFrame frame(double position, std::vector<bool> imageOfCopy) {
    ProofFrame f{position, {}};
    for (std::size_t i = 0; i < imageOfCopy.size(); ++i) {
        f.thumbnails.push_back({"id" + std::to_string(i), "copy" + std::to_string(i) + ".mov",
                                imageOfCopy[i] ? std::make_shared<const Bitmap>(4, 2, PixelFormat::rgb24) : nullptr,
                                position * 10});
    }
    return f;
}

TEST(ResultSheetContentTest, FramePercentagesAreTruncatedNotRounded) {
    // 0.29 and 0.57 have no exact binary form, and times 100 they come out just below 29 and 57.
    // Cutting off gives 28 and 56 where rounding would give 29 and 57. The ends 0 and 1 must give
    // exactly 0 and 100.
    const std::pair<double, int> cases[] = {{0.1, 10}, {0.29, 28}, {0.3, 30}, {0.5, 50}, {0.57, 56}, {0.9, 90}, {0, 0}, {1, 100}};
    for (const auto& [position, percent] : cases) {
        SCOPED_TRACE(position);
        EXPECT_EQ(ProofFrameGridContent::percent(position), percent);
    }
}

TEST(ResultSheetContentTest, TheGridShowsLoadingThenNamesLabelsAndPlaceholdersForMissingFrames) {
    // No frames at all counts as still loading, not as an empty grid.
    const auto loading = ProofFrameGridContent::make({});
    EXPECT_TRUE(loading.isLoading);
    EXPECT_EQ(loading.loadingText, "Loading proof frames");
    EXPECT_TRUE(loading.rows.empty());

    const auto grid = ProofFrameGridContent::make({frame(0.29, {true, false}), frame(0.5, {true, true})});
    EXPECT_FALSE(grid.isLoading);
    // The second copy keeps its column although its image is missing in the first frame.
    EXPECT_EQ(grid.headerNames, (std::vector<std::string>{"copy0.mov", "copy1.mov"}));
    ASSERT_EQ(grid.rows.size(), 2U);
    EXPECT_EQ(grid.rows[0].label, "28%");
    // The id uses the full position and the ids of the copies, not the shown percentage. Positions
    // 0.28 and 0.29 would both be labelled "28%", yet their rows stay apart.
    EXPECT_EQ(grid.rows[0].id, "0.29:id0:id1");
    ASSERT_EQ(grid.rows[0].cells.size(), 2U);
    EXPECT_TRUE(grid.rows[0].cells[0].hasImage);
    EXPECT_EQ(grid.rows[0].cells[0].accessibilityLabel, "Proof frame for copy0.mov at 28 percent");
    EXPECT_FALSE(grid.rows[0].cells[1].hasImage);
    EXPECT_EQ(grid.rows[0].cells[1].accessibilityLabel, "Preview unavailable for copy1.mov at 28 percent");
    EXPECT_TRUE(grid.rows[1].cells[1].hasImage);

    // Frames without copies are not taken for loading: they keep their labelled rows, with no
    // cells and no header names.
    const auto bare = ProofFrameGridContent::make({frame(0.1, {}), frame(0.3, {})});
    EXPECT_TRUE(bare.headerNames.empty());
    ASSERT_EQ(bare.rows.size(), 2U);
    EXPECT_EQ(bare.rows[1].label, "30%");
    EXPECT_TRUE(bare.rows[1].cells.empty());
}

TEST(ResultSheetContentTest, EachPublicationOfFramesHasItsOwnTokenAndAWithdrawnOneGivesNoImage) {
    auto& publications = ProofFramePublications::shared();
    // The store may already hold publications from elsewhere in the process, so the count is
    // compared with this starting value and not with zero.
    const auto before = publications.publicationCount();
    const auto first = publications.publish(
        std::make_shared<const std::vector<ProofFrame>>(std::vector<ProofFrame>{frame(0.1, {true, false})}));
    // An empty set of frames is a publication as well: it gets its own token and has to be
    // withdrawn like the other.
    const auto second = publications.publish(std::make_shared<const std::vector<ProofFrame>>());
    EXPECT_NE(first, second);
    // The indices are the frame first and then the copy: (0, 1) is the second copy of the only
    // frame, and (1, 0) asks for a second frame that does not exist.
    EXPECT_NE(publications.image(first, 0, 0), nullptr);
    EXPECT_EQ(publications.image(first, 0, 1), nullptr); // no frame for that copy
    EXPECT_EQ(publications.image(first, 1, 0), nullptr); // out of range
    EXPECT_EQ(publications.image(second, 0, 0), nullptr);
    publications.withdraw(first);
    // A view may still ask with an old token after the withdrawal. It gets null, and the token is
    // not an error.
    EXPECT_EQ(publications.image(first, 0, 0), nullptr);
    publications.withdraw(second);
    EXPECT_EQ(publications.publicationCount(), before);
}

TEST(ResultSheetContentTest, TheSmartSelectReportShowsEveryRuleWithZerosAndAtMostSixProtectedFolders) {
    // The last two arguments are the number of files and the bytes shown as third and fourth
    // metric. They are passed separately from the report, which is why they can differ from its
    // own counts.
    const auto empty = SmartSelectReportContent::make(SmartSelectionReport{}, 0, 0);
    ASSERT_EQ(empty.metrics.size(), 4U);
    EXPECT_EQ(empty.metrics[0].title, "Duplicate groups");
    EXPECT_EQ(empty.metrics[3].value, "Zero KB");
    ASSERT_EQ(empty.rules.size(), 5U);
    const char* const images[] = {"1.circle.fill", "eye.fill", "lock.fill", "tag.fill", "shippingbox.fill"};
    const char* const tints[] = {"green", "orange", "secondary", "yellow", "orange"};
    // Symbols and tints are checked by position, so this loop also fixes the order of the rules.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(empty.rules[i].systemImage, images[i]);
        EXPECT_EQ(empty.rules[i].tint, tints[i]);
    }
    EXPECT_EQ(empty.rules[0].detail, "0 groups with exact or same-video matches are included.");
    EXPECT_EQ(empty.rules[1].title, "Leave probable matches for review");
    // With a count of zero this rule has a sentence of its own, while the first and third rules
    // just put 0 into the plural form.
    EXPECT_EQ(empty.rules[1].detail, "No copies from probable matches were left unselected.");
    EXPECT_EQ(empty.rules[2].detail, "0 duplicate files were skipped because their folder is protected.");
    EXPECT_TRUE(empty.protectedFolderPaths.empty());

    SmartSelectionReport report;
    report.groupCount = 4;
    report.redundantFileCount = 5;
    report.exactOrSameGroupCount = 3;
    report.taggedFileCount = 2;
    // Seven folders in mixed order, one more than is shown. They come out in byte order, where the
    // capital in "/v/B" sorts before "/v/a", and "/v/g" is cut off as the last.
    report.protectedFolderPaths = {"/v/g", "/v/B", "/v/a", "/v/f", "/v/e", "/v/d", "/v/c"};
    const auto content = SmartSelectReportContent::make(report, 7, 2'000'000);
    EXPECT_EQ(content.metrics[0].value, "4");
    // The 5 is the report's redundant files, while the 7 below is the number passed beside the
    // report.
    EXPECT_EQ(content.metrics[1].value, "5");
    EXPECT_EQ(content.metrics[2].value, "7"); // videos inside whole selected folders count too
    EXPECT_EQ(content.metrics[3].value, "2 MB");
    EXPECT_EQ(content.rules[0].detail, "3 groups with exact or same-video matches are included.");
    EXPECT_EQ(content.rules[3].detail, "2 files were skipped because tags can mean someone intentionally organized them.");
    EXPECT_EQ(content.protectedFolderPaths, (std::vector<std::string>{"/v/B", "/v/a", "/v/c", "/v/d", "/v/e", "/v/f"}));

    // Groups left for review add a sixth rule, shown only then.
    report.reviewGroupCount = 2;
    // Two groups are left for review and both for the same reason, so the detail needs only one
    // sentence.
    report.disagreeingGroupCount = 2;
    const auto withReview = SmartSelectReportContent::make(report, 7, 2'000'000);
    ASSERT_EQ(withReview.rules.size(), 6U);
    EXPECT_EQ(withReview.rules[5].title, "Leave groups that need review alone");
    EXPECT_EQ(withReview.rules[5].detail,
              "2 groups were left alone because some of their videos were found different from each other.");
    // This content was made while no group waited for review, so it shows that the sixth rule is
    // absent then.
    EXPECT_EQ(content.rules.size(), 5U);
}

// Over Smart Select's own report: a copy that probable matches alone tie to the keeper may be another
// video that only looks alike. It stays unselected, and the report says so under its own rule rather
// than counting its group as included.
TEST(ResultSheetContentTest, TheSmartSelectReportLeavesCopiesTiedByProbableMatchesForReview) {
    using test::AssetBuilder;
    using test::decision;
    // k is tied to c by an exact match and to p only by a probable one. One group thus holds both
    // a copy to select and a copy to leave.
    const MatchGroup withCopy{"k",
                              {AssetBuilder("k", "/v/k.mov").size(100), AssetBuilder("c", "/v/c.mov").size(40),
                               AssetBuilder("p", "/v/p.mov").size(70)},
                              {decision("k", "c", MatchKind::exact), decision("k", "p", MatchKind::probable)},
                              std::nullopt};
    // Nothing but a probable match joins these two, so neither may be selected and the group must
    // not count as included.
    const MatchGroup lookAlikesOnly{"a", {AssetBuilder("a", "/v/a.mov").size(10), AssetBuilder("b", "/v/b.mov").size(20)},
                                    {decision("a", "b", MatchKind::probable)}, std::nullopt};
    struct Case {
        std::string name;
        std::vector<MatchGroup> groups;
        std::string included, leftForReview;
    };
    // The second rule counts copies, not groups, and leaves out the one that would be kept: p
    // alone gives 1, and p with one of a and b gives 2. The look-alike group leaves the first rule
    // at 1 in both cases.
    const std::vector<Case> cases = {
        {"one look-alike beside an exact copy",
         {withCopy},
         "1 group with exact or same-video matches is included.",
         "1 copy from probable matches was left unselected. Check its proof frames and select it yourself if it is a copy."},
        {"and a group of look-alikes alone",
         {withCopy, lookAlikesOnly},
         "1 group with exact or same-video matches is included.",
         "2 copies from probable matches were left unselected. Check their proof frames and select them yourself if "
         "they are copies."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmartSelectionReport report =
            CleanupPlanner::smartSelectionReport(c.groups, {}, KeeperPolicy::smart(), {"k", "a"}, {});
        // c is the whole selection in both cases, so adding the look-alike group must not select
        // anything more.
        EXPECT_EQ(report.selectedAssetIDs, std::set<std::string>{"c"});
        const auto content = SmartSelectReportContent::make(report, 1, report.selectedBytes);
        // The assertion stops the test before rules[1] is read from a list that is too short.
        ASSERT_GE(content.rules.size(), 2U);
        EXPECT_EQ(content.rules[0].detail, c.included);
        EXPECT_EQ(content.rules[1].title, "Leave probable matches for review");
        EXPECT_EQ(content.rules[1].detail, c.leftForReview);
    }
}

// Over Smart Select's own report: each group left for review is counted under the first reason it
// waits for (members found different, no copy known to be intact, none with everything the others
// have), and the report words each reason that some group was left for, so that a group whose one
// copy lacks sound and the other a stretch of pictures is not said to hold videos found different.
TEST(ResultSheetContentTest, TheSmartSelectReportSaysWhyEachGroupWasLeftAlone) {
    using test::AssetBuilder;
    using test::decision;
    // Two copies of one video at 25 frames a second, joined as the same video.
    const auto pair = [](const std::string& id, AssetBuilder a, AssetBuilder b) {
        // Both copies get the same frame rate, so the rate cannot be what sets them apart. The
        // assets are built first because the decision below needs their ids.
        const VideoAsset first = a.frameRate(25);
        const VideoAsset second = b.frameRate(25);
        return MatchGroup{id, {first, second}, {decision(first.id, second.id, MatchKind::same)}, std::nullopt};
    };
    const auto copy = [](const std::string& group, const std::string& name) {
        // The group is part of the id and the path, which keeps copies distinct when a case holds
        // several groups, such as "i1-a" and "i2-a". Size and length are equal by default, and a
        // later call on the builder replaces them.
        return AssetBuilder(group + "-" + name, "/v/" + group + "/" + name + ".mov").size(100).contentLength(10);
    };
    // One copy with sound, the other without and half a second longer.
    const auto soundAgainstLength = [&](const std::string& id) {
        // The 9.5 replaces the default length of 10. Copy a has the sound but is shorter, copy b
        // is longer but silent, so neither holds everything the other has.
        return pair(id, copy(id, "a").sound(true).contentLength(9.5), copy(id, "b").sound(false));
    };
    const auto allDamaged = [&](const std::string& id) {
        // The counts differ on purpose: the copy with one damaged sample is better than the one
        // with two, but it is not intact, so the group is still left alone.
        return pair(id, copy(id, "a").damagedSamples(2), copy(id, "b").damagedSamples(1));
    };
    // Unlike over a stretch, with nothing to tell which copy is broken.
    const auto disputed = [&](const std::string& id) {
        MatchGroup group = pair(id, copy(id, "a"), copy(id, "b"));
        // The same count on both copies gives no hint which of them is the broken one.
        for (VideoAsset& asset : group.assets) asset.disputedSamples = 3;
        return group;
    };
    // Found different, and every copy damaged too: counted once, for the first reason.
    const auto disagreeing = [&](const std::string& id) {
        // The damage from allDamaged stays in place, so the group fits two reasons and shows which
        // of them comes first.
        MatchGroup group = allDamaged(id);
        group.membersDisagree = true;
        return group;
    };
    // The scan ran out of time on one copy of a group whose members were found different too.
    const auto unchecked = [&](const std::string& id) {
        // Built on disagreeing, this group fits three reasons at once: out of time, members found
        // different and no intact copy. Only the first of them is reported.
        MatchGroup group = disagreeing(id);
        // One copy out of time is enough. The index is valid because pair makes groups of two
        // assets.
        group.assets[1].ranOutOfTime = true;
        return group;
    };
    // Two copies without any difference that matters here. This group is not left for review and
    // must add nothing to the counts.
    const MatchGroup sound = pair("fine", copy("fine", "a"), copy("fine", "b"));

    struct Case {
        std::string name;
        std::vector<MatchGroup> groups;
        std::string detail;
    };
    // In the last case eight of nine groups are left, two for each reason; u1 and u2 share the
    // sentence about intact videos. The sentences follow the order of the reasons, not that of the
    // groups: the groups out of time come last in the input and first in the text.
    const std::vector<Case> cases = {
        {"a copy out of time", {unchecked("t")},
         "1 group was left alone because the scan ran out of time on one of its videos. Scan again to check it."},
        {"members found different", {disagreeing("d")},
         "1 group was left alone because some of its videos were found different from each other."},
        {"every copy damaged", {allDamaged("u")},
         "1 group was left alone because none of its videos is known to be intact."},
        {"copies unlike with nothing to tell which is broken", {disputed("u")},
         "1 group was left alone because none of its videos is known to be intact."},
        {"one copy lacks sound, the other pictures", {soundAgainstLength("i")},
         "1 group was left alone because each of its videos lacks something another has: a sound or subtitle track, "
         "intact pictures or a stretch of pictures."},
        {"several of each beside a sound group",
         {sound, soundAgainstLength("i1"), allDamaged("u1"), disagreeing("d1"), soundAgainstLength("i2"), disputed("u2"),
          disagreeing("d2"), unchecked("t1"), unchecked("t2")},
         "2 groups were left alone because the scan ran out of time on one of their videos. Scan again to check them. "
         "2 groups were left alone because some of their videos were found different from each other. 2 groups were "
         "left alone because none of their videos is known to be intact. 2 groups were left alone because each of "
         "their videos lacks something another has: a sound or subtitle track, intact pictures or a stretch of pictures."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(c.groups, {}, KeeperPolicy::smart(), {}, {});
        const auto content = SmartSelectReportContent::make(report, 0, 0);
        // Calling back() on an empty list is undefined, so the test must stop here if there are no
        // rules.
        ASSERT_FALSE(content.rules.empty());
        EXPECT_EQ(content.rules.back().title, "Leave groups that need review alone");
        // The rule for groups under review is the last one, whatever number of rules stands before
        // it.
        EXPECT_EQ(content.rules.back().detail, c.detail);
    }
}

TEST(ResultSheetContentTest, TheTrashReviewListsTheVideosThatMoveWithTheirBundleMarkAndParentFolder) {
    TrashConfirmation confirmation;
    // The number of groups is set by hand and not derived from the assets, so it has to be raised
    // below when more assets are added.
    confirmation.affectedGroupCount = 1;
    confirmation.reviewAssets = {test::asset("a", 1'000'000, "/v/Trip/a.mov")};
    const auto one = TrashSelectionReviewContent::make(confirmation);
    EXPECT_EQ(one.subtitle, "1 video in 1 duplicate group");
    EXPECT_EQ(one.safetyLine, "Safety check passed: at least one copy will remain in every duplicate group.");
    ASSERT_EQ(one.rows.size(), 1U);
    EXPECT_EQ(one.rows[0].symbol, "film");
    EXPECT_EQ(one.rows[0].tint, "cyan");
    EXPECT_EQ(one.rows[0].displayName, "a.mov");
    // The parent folder keeps its closing slash. For a file directly under the root, as in the
    // last row below, this gives a single "/".
    EXPECT_EQ(one.rows[0].parentPath, "/v/Trip/");
    EXPECT_EQ(one.rows[0].sizeText, "1 MB");

    VideoAsset inBundle = test::asset("b", 10, "/v/Lib.fcpbundle/media/b.mov");
    // The bundle context gives the row its box symbol and orange tint in place of the cyan film
    // symbol of a plain file.
    inBundle.bundleContext = BundleContext{BundleSoftware::finalCutPro, "Lib.fcpbundle", "/v/Lib.fcpbundle", "media/b.mov"};
    confirmation.reviewAssets.push_back(inBundle);
    confirmation.reviewAssets.push_back(test::asset("c", 10, "/c.mov"));
    confirmation.affectedGroupCount = 2;
    const auto three = TrashSelectionReviewContent::make(confirmation);
    // Videos and groups are counted separately, and each number picks its own singular or plural.
    EXPECT_EQ(three.subtitle, "3 videos in 2 duplicate groups");
    EXPECT_EQ(three.rows[1].symbol, "shippingbox.fill");
    EXPECT_EQ(three.rows[1].tint, "orange");
    EXPECT_EQ(three.rows[2].parentPath, "/");
}

} // namespace
} // namespace veradon
