/*
 * Checks the display values of result rows and cards: file status, group cards, folder rows, the
 * select-all bar, bundle cards and asset facts. Most tests are tables: each case feeds plain model
 * values to a static make() and compares texts, symbol names and tints, with the case name traced
 * so that a failure points to its row. Small builders add the bundle context, the tags, a decision
 * or a folder candidate to otherwise plain values. The expected strings are exact, so a change of
 * wording must be made here too.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/presenters/common/AssetFacts.hpp"
#include "app/presenters/common/AssetRowStatus.hpp"
#include "app/presenters/lists/BundleCardContent.hpp"
#include "app/presenters/lists/FileGroupCardContent.hpp"
#include "app/presenters/lists/FolderCandidateRowContent.hpp"
#include "app/presenters/lists/FolderSelectAllBarContent.hpp"
#include "support/ModelFixtures.hpp"

namespace veradon {
namespace {

using test::asset;

// Works on its own copy, so the asset passed as an lvalue stays plain. The path inside the bundle
// follows the file name: "/v/clip.mov" gets "originals/clip.mov", whatever the asset's real
// folder.
VideoAsset bundled(VideoAsset video) {
    video.bundleContext = BundleContext{BundleSoftware::photos, "Photos Library.photoslibrary",
                                        "/v/Photos Library.photoslibrary", "originals/" + video.displayName()};
    return video;
}

// One tag has a colour and one has none, so a single asset covers both forms.
VideoAsset tagged(VideoAsset video) {
    video.finderTags = {FinderTag{"Keep", FinderTagColor::blue}, FinderTag{"Plain", std::nullopt}};
    return video;
}

// One row of a status table: the inputs asset, selected, keeper and isProtected, then the expected
// values. The status (title, image, tint) and the selection control (glyph, glyphTint, enabled)
// are separate columns because they can disagree.
struct StatusCase {
    const char* name;
    VideoAsset asset;
    bool selected, keeper, isProtected;
    const char* title;
    const char* image;
    const char* tint;
    const char* help;
    const char* label;
    const char* glyph;
    const char* glyphTint;
    bool enabled;
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// maintain.
template <std::size_t N>
void expectStatuses(AssetRowStatus::Wording wording, const StatusCase (&cases)[N]) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto status = AssetRowStatus::make(wording, c.asset, c.selected, c.keeper, c.isProtected);
        EXPECT_EQ(status.statusTitle, c.title);
        // The file name is fixed here, so each asset in a table must be called clip.mov.
        EXPECT_EQ(status.rowLabel, "clip.mov, " + std::string(c.title));
        EXPECT_EQ(status.statusImage, c.image);
        EXPECT_EQ(status.statusTint, c.tint);
        EXPECT_EQ(status.selectionHelp, c.help);
        EXPECT_EQ(status.selectionLabel, c.label);
        EXPECT_EQ(status.glyph, c.glyph);
        EXPECT_EQ(status.glyphTint, c.glyphTint);
        EXPECT_EQ(status.selectionEnabled, c.enabled);
    }
}

TEST(ResultRowContentTest, FileRowsFollowTheStatusGlyphAndHelpTablesInTheirOrder) {
    const VideoAsset plain = asset("a", 10, "/v/clip.mov");
    // The rows run from the strongest status to the weakest: protected, keeper, selected, bundle,
    // tagged, available. The glyph follows its own order, in which protection has no symbol: a
    // protected keeper shows a lock as status but the seal as glyph, and a protected selected file
    // shows a ticked box that is disabled.
    const StatusCase cases[] = {
        {"protected keeper", plain, false, true, true, "Protected folder", "lock.fill", "secondary",
         "This file is in a protected folder.", "Protected file clip.mov", "checkmark.seal.fill", "green", false},
        {"protected and still selected", plain, true, false, true, "Protected folder", "lock.fill", "secondary",
         "This file is in a protected folder.", "Protected file clip.mov", "checkmark.square.fill", "cyan", false},
        {"keeper", plain, false, true, false, "Will stay", "checkmark.seal.fill", "green", "This copy is marked to stay.",
         "Keeper file clip.mov", "checkmark.seal.fill", "green", false},
        {"selected bundle copy", bundled(plain), true, false, false, "Move to Trash", "trash.fill", "red",
         "Remove this file from the Trash selection.", "Remove clip.mov from Trash selection", "checkmark.square.fill",
         "cyan", true},
        {"tagged bundle copy", tagged(bundled(plain)), false, false, false, "Review bundle", "shippingbox.fill", "orange",
         "Select this duplicate to move it to Trash.", "Select clip.mov for Trash", "square", "secondary", true},
        {"tagged", tagged(plain), false, false, false, "Tagged", "tag.fill", "yellow",
         "Select this duplicate to move it to Trash.", "Select clip.mov for Trash", "square", "secondary", true},
        {"available", plain, false, false, false, "Available", "circle", "muted",
         "Select this duplicate to move it to Trash.", "Select clip.mov for Trash", "square", "secondary", true},
    };
    expectStatuses(AssetRowStatus::Wording::fileList, cases);
}

TEST(ResultRowContentTest, InspectorRowsUseTheirOwnWordingAndIgnoreBundlesAndTags) {
    // The asset carries both a bundle and tags in each case, so a status that took notice of
    // either would show up in the last row.
    const VideoAsset plain = tagged(bundled(asset("a", 10, "/v/clip.mov")));
    // The keeper row is also selected, which the file list table does not try: being the keeper
    // wins for both the status and the glyph, and the control is disabled.
    const StatusCase cases[] = {
        {"protected keeper", plain, false, true, true, "Protected folder: Smart Select skips it", "lock.fill", "secondary",
         "This folder is protected. Use Unprotect folder before selecting it.", "Protected file clip.mov",
         "checkmark.seal.fill", "green", false},
        {"keeper", plain, true, true, false, "Will stay on this computer", "checkmark.seal.fill", "green",
         "This copy is marked to stay.", "Keeper file clip.mov", "checkmark.seal.fill", "green", false},
        {"selected", plain, true, false, false, "Selected to move to Trash", "trash.fill", "red",
         "Remove this file from the Trash selection.", "Remove clip.mov from Trash selection", "checkmark.square.fill",
         "cyan", true},
        {"not selected, bundled and tagged", plain, false, false, false, "Not selected", "minus.circle", "muted",
         "Select this duplicate to move it to Trash.", "Select clip.mov for Trash", "square", "secondary", true},
    };
    expectStatuses(AssetRowStatus::Wording::inspector, cases);
}

// Leaves the asset IDs at their defaults; a test that needs the decision tied to two members sets
// them itself.
MatchDecision decision(MatchKind kind, double confidence) {
    MatchDecision d;
    d.kind = kind;
    d.confidence = confidence;
    return d;
}

TEST(ResultRowContentTest, GroupCardsNameTheStrongestMatchAndDescribeTheWholeGroup) {
    struct Case {
        const char* name;
        std::vector<MatchDecision> decisions;
        const char* title;
        const char* icon;
        const char* tint;
    };
    // In the mixed cases the stronger decision comes second, so taking the first one would give
    // "Needs review" and fail. A group with no decisions at all also needs review.
    const Case cases[] = {
        {"no decisions", {}, "Needs review", "eye.fill", "orange"},
        {"all probable", {decision(MatchKind::probable, 0.8), decision(MatchKind::probable, 0.7)}, "Needs review",
         "eye.fill", "orange"},
        {"one same among probable", {decision(MatchKind::probable, 0.8), decision(MatchKind::same, 0.9)}, "Same video",
         "checkmark.seal.fill", "green"},
        {"one exact among probable", {decision(MatchKind::probable, 0.8), decision(MatchKind::exact, 1)},
         "Exact duplicate", "checkmark.seal.fill", "green"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatchGroup group{"g", {asset("a", 3'000'000, "/v/a.mov"), asset("b", 2'000'000, "/v/b.mov")}, c.decisions, "a"};
        // The second argument is the number of copies selected for Trash, which the card reports
        // in its accessibility value.
        const auto card = FileGroupCardContent::make(group, 0);
        EXPECT_EQ(card.matchTitle, c.title);
        EXPECT_EQ(card.matchIcon, c.icon);
        EXPECT_EQ(card.matchTint, c.tint);
        // The label names the first copy and counts the others: two copies give "1 more".
        EXPECT_EQ(card.accessibilityLabel, "a.mov and 1 more, " + std::string(c.title));
    }
    // The keeper a is 3 MB and the other two are 2 MB each, so 2 + 2 = 4 MB can be recovered. The
    // confidence of 0.87 is shown as 87%.
    MatchGroup group{"g",
                     {asset("a", 3'000'000, "/v/a.mov"), asset("b", 2'000'000, "/v/b.mov"), asset("c", 2'000'000, "/v/c.mov")},
                     {decision(MatchKind::same, 0.87)},
                     "a"};
    const auto card = FileGroupCardContent::make(group, 2);
    EXPECT_EQ(card.title, "3 matching videos");
    EXPECT_EQ(card.recoverableLine, "Up to 4 MB recoverable");
    EXPECT_EQ(card.accessibilityLabel, "a.mov and 2 more, Same video");
    EXPECT_EQ(card.accessibilityValue, "2 selected for Trash, 87% match");
    EXPECT_EQ(card.accessibilityHint, "Shows this group in the proof panel.");
}

// A group whose members were judged different needs review however strong each match, and its card
// says so; a damaged copy and a copy cut short are named, each in a sentence of its own.
TEST(ResultRowContentTest, GroupCardsSayWhyAGroupNeedsALook) {
    MatchGroup group{"g", {asset("a", 3'000'000, "/v/a.mov"), asset("b", 2'000'000, "/v/b.mov")}, {decision(MatchKind::exact, 1)}, "a"};
    // Baseline: an exact pair with nothing wrong has no caution, so each sentence expected below
    // comes from the changes made next.
    EXPECT_EQ(FileGroupCardContent::make(group, 0).cautionLine, "");

    // This flag alone outweighs the exact match: the title falls to "Needs review" and the tint to
    // orange.
    group.membersDisagree = true;
    // At the same frame rate, 60 s against 59 s leaves b one second short, which the caution
    // writes as 00:01.00.
    group.assets[0].metadata.duration = 60;
    group.assets[0].metadata.frameRate = 25;
    group.assets[1].metadata.duration = 59;
    group.assets[1].metadata.frameRate = 25;
    // Two broken samples call for the plural "pictures are"; the singular form is covered by a
    // later test with a count of 1.
    group.assets[1].damagedSamples = 2;
    const auto card = FileGroupCardContent::make(group, 0);
    EXPECT_EQ(card.matchTitle, "Needs review");
    EXPECT_EQ(card.matchTint, "orange");
    EXPECT_EQ(card.cautionLine, "Some of these videos were found different from each other. b.mov looks damaged: 2 "
                                "sample pictures are broken, frozen or unreadable. b.mov is 00:01.00 shorter than the longest copy.");
}

// However strong its matches, a group waits for review when no copy is known sound; one damaged
// copy beside a sound one still leaves a confirmed group.
TEST(ResultRowContentTest, GroupCardsOfGroupsWithNoCopyKnownSoundNeedReview) {
    struct Case {
        const char* name;
        std::int64_t damagedA;
        std::int64_t damagedB;
        const char* title;
        const char* tint;
    };
    // The middle case holds the rule: a has 0 damaged samples, so one sound copy remains and the 3
    // on b do not hold the group back.
    const Case cases[] = {
        {"both sound", 0, 0, "Same video", "green"},
        {"one damaged", 0, 3, "Same video", "green"},
        {"both damaged", 2, 3, "Needs review", "orange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MatchGroup group{"g",
                         {asset("a", 3'000'000, "/v/a.mov"), asset("b", 2'000'000, "/v/b.mov")},
                         {decision(MatchKind::same, 0.95)},
                         "a"};
        group.assets[0].damagedSamples = c.damagedA;
        group.assets[1].damagedSamples = c.damagedB;
        const auto card = FileGroupCardContent::make(group, 0);
        EXPECT_EQ(card.matchTitle, c.title);
        EXPECT_EQ(card.matchTint, c.tint);
        // The label repeats the card's title, so it must change to "Needs review" together with
        // it.
        EXPECT_EQ(card.accessibilityLabel, "a.mov and 1 more, " + std::string(c.title));
    }
}

// A group that waits for review says first why: the scan ran out of time on a copy, its members were
// found different, no copy is known to be intact, or no copy has everything the others have; its
// cautions then say which copy lacks what.
TEST(ResultRowContentTest, GroupCardsSayFirstWhyTheGroupWaitsForReview) {
    struct Case {
        const char* name;
        // Applied to a group that is otherwise in order, so a case states only what is wrong with
        // it.
        std::function<void(MatchGroup&)> change;
        const char* cautionLine;
    };
    // The caution opens with a reason for the whole group and then goes through the copies. The
    // case that ran out of time also lacks sound, and shows that running out of time is the reason
    // given first.
    const Case cases[] = {
        {"nothing wrong", [](MatchGroup&) {}, ""},
        {"members found different", [](MatchGroup& g) { g.membersDisagree = true; },
         "Some of these videos were found different from each other."},
        {"every copy damaged",
         [](MatchGroup& g) {
             // One damaged sample on each copy is enough to leave no copy known intact, and gives
             // the singular "picture is".
             g.assets[0].damagedSamples = 1;
             g.assets[1].damagedSamples = 1;
         },
         "No copy is known to be intact. a.mov looks damaged: 1 sample picture is broken, frozen or unreadable. b.mov "
         "looks damaged: 1 sample picture is broken, frozen or unreadable."},
        {"one copy without sound, the other shorter",
         [](MatchGroup& g) {
             // Each copy lacks something the other has: a has no sound, and b runs 9.5 s against
             // 10 s, so it is 00:00.50 shorter. Neither can stand for the whole group.
             g.assets[0].metadata.hasSound = false;
             g.assets[1].metadata.hasSound = true;
             g.assets[1].contentLength = 9.5;
         },
         "No copy has everything the others have. a.mov has no sound, unlike another copy. b.mov is 00:00.50 shorter "
         "than the longest copy."},
        {"the scan ran out of time on a copy, which also lacks sound",
         [](MatchGroup& g) {
             // Here b has sound and the full length, so the group's reason is the time limit, not
             // that every copy lacks something. For a, the missing sound is named before the
             // unfinished check.
             g.assets[0].ranOutOfTime = true;
             g.assets[0].metadata.hasSound = false;
             g.assets[1].metadata.hasSound = true;
         },
         "The scan ran out of time on one of these videos. a.mov has no sound, unlike another copy. a.mov could not be "
         "checked in time; scan again to check it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchDecision same = decision(MatchKind::same, 0.95);
        // The IDs match the two members built below, so the decision really links them.
        same.leftAssetID = "a";
        same.rightAssetID = "b";
        MatchGroup group{"g", {asset("a", 3'000'000, "/v/a.mov"), asset("b", 2'000'000, "/v/b.mov")}, {same}, "a"};
        // Equal frame rates and lengths give both copies the same starting point, so no caution
        // about length appears unless a case asks for it.
        for (VideoAsset& member : group.assets) {
            member.metadata.frameRate = 25;
            member.contentLength = 10;
        }
        // Must come after the loop, which would otherwise set the 9.5 s of the shorter copy back
        // to 10.
        c.change(group);
        const auto card = FileGroupCardContent::make(group, 0);
        EXPECT_EQ(card.cautionLine, c.cautionLine);
        // In this table a caution and the review title go together: no caution means the group
        // keeps its "Same video" title.
        EXPECT_EQ(card.matchTitle, std::string(c.cautionLine).empty() ? "Same video" : "Needs review");
    }
}

// Builds a candidate for the folder Trip from its counts. A scan root is marked as not inside a
// root even though insideRoot defaults to true, so the two flags are not both set.
FolderCleanupCandidate candidate(std::int64_t known, std::int64_t selected, bool root, bool insideRoot = true) {
    FolderCleanupCandidate c;
    c.folderPath = "/v/Trip";
    c.knownVideoCount = known;
    c.selectedKnownVideoCount = selected;
    // Fixed for each candidate, whatever its counts; it is the 1.5 MB expected in the counts line.
    c.selectedBytes = 1'500'000;
    c.isAuthorizedRoot = root;
    c.isInsideAuthorizedRoot = insideRoot && !root;
    return c;
}

TEST(ResultRowContentTest, FolderRowsFollowTheCandidateTable) {
    struct Case {
        const char* name;
        FolderCleanupCandidate candidate;
        bool selected;
        const char* image;
        const char* imageTint;
        const char* pill;
        const char* pillImage;
        const char* glyph;
        const char* glyphTint;
        bool enabled;
        bool note;
    };
    // A whole folder can move only when it lies inside a scan root, is not one itself, and has all
    // of its known videos selected, at least one. So 3 of 3 passes, while 1 of 3, 0 of 0 and 2 of
    // 2 outside the roots stay "Files only". The selected flag changes only the shape of the
    // glyph: at 2 of 3 the box is still ticked, but muted and disabled.
    const Case cases[] = {
        {"scan root with every video selected", candidate(3, 3, true), false, "externaldrive.fill", "orange",
         "Scan root — protected", "lock.fill", "square", "muted", false, true},
        {"every video selected", candidate(3, 3, false), false, "folder.badge.minus", "orange", "Whole folder can move",
         "trash.fill", "square", "cyan", true, false},
        {"selected as a whole", candidate(3, 3, false), true, "folder.badge.minus", "orange", "Whole folder can move",
         "trash.fill", "checkmark.square.fill", "cyan", true, false},
        {"partly selected", candidate(3, 1, false), false, "folder", "secondary", "Files only", "doc.on.doc", "square",
         "muted", false, false},
        {"no known videos", candidate(0, 0, false), false, "folder", "secondary", "Files only", "doc.on.doc", "square",
         "muted", false, false},
        {"in the selection but no longer every video selected", candidate(3, 2, false), true, "folder", "secondary",
         "Files only", "doc.on.doc", "checkmark.square.fill", "muted", false, false},
        {"outside every scan root", candidate(2, 2, false, false), false, "folder", "secondary", "Files only",
         "doc.on.doc", "square", "muted", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = FolderCandidateRowContent::make(c.candidate, c.selected);
        EXPECT_EQ(row.folderImage, c.image);
        EXPECT_EQ(row.folderImageTint, c.imageTint);
        EXPECT_EQ(row.pillTitle, c.pill);
        EXPECT_EQ(row.pillImage, c.pillImage);
        EXPECT_EQ(row.glyph, c.glyph);
        EXPECT_EQ(row.glyphTint, c.glyphTint);
        EXPECT_EQ(row.controlEnabled, c.enabled);
        EXPECT_EQ(row.isScanRoot, c.candidate.isAuthorizedRoot);
        // Only the presence of the note is checked, not its wording.
        EXPECT_EQ(!row.scanRootNote.empty(), c.note);
        EXPECT_EQ(row.isSelected, c.selected);
    }
    // The texts depend on the selection state: a selected folder offers its removal, an unselected
    // one its selection.
    const auto selected = FolderCandidateRowContent::make(candidate(3, 3, false), true);
    EXPECT_EQ(selected.accessibilityLabel, "Remove folder Trip from Trash selection");
    EXPECT_EQ(selected.accessibilityValue, "Selected to move to Trash");
    EXPECT_EQ(selected.countsLine, "3 of 3 known videos selected - 1.5 MB currently selected");
    EXPECT_EQ(selected.revealHelp, "Show Trip in the file manager");
    // With 1 of 3 selected the control is disabled, so its help has to explain why instead of
    // describing an action.
    const auto partial = FolderCandidateRowContent::make(candidate(3, 1, false), false);
    EXPECT_EQ(partial.accessibilityLabel, "Select folder Trip for Trash");
    EXPECT_EQ(partial.accessibilityValue, "Not selected");
    EXPECT_EQ(partial.controlHelp,
              "This folder still contains videos that are not selected, so the app will not offer whole-folder cleanup.");
}

TEST(ResultRowContentTest, TheSelectAllBarShowsWhileAFolderCanMoveAndWorksWhileOneIsLeftAndNothingIsBusy) {
    struct Case {
        std::int64_t trashable, unselected;
        bool busy, shown, enabled;
    };
    // With nothing that can move the bar is hidden. With 2 movable and 0 left to select it shows
    // but is disabled, and being busy disables it even when 1 is left.
    const Case cases[] = {{0, 0, false, false, false}, {2, 0, false, true, false}, {2, 1, false, true, true},
                          {2, 1, true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.trashable) + "/" + std::to_string(c.unselected) + (c.busy ? " busy" : ""));
        const auto bar = FolderSelectAllBarContent::make(c.trashable, c.unselected, c.busy);
        EXPECT_EQ(bar.isShown, c.shown);
        EXPECT_EQ(bar.buttonEnabled, c.enabled);
    }
    // The title counts the 3 folders that can move, not the 1 still unselected.
    EXPECT_EQ(FolderSelectAllBarContent::make(3, 1, false).title, "3 folders can move after cleanup");
}

TEST(ResultRowContentTest, ABundleCardListsAtMostSixVideosButCountsTheWholeSummary) {
    BundleSummary summary;
    summary.context = BundleContext{BundleSoftware::photos, "Photos Library.photoslibrary", "/v/Photos Library.photoslibrary", ""};
    // Ten videos exceed the limit of six rows, so the text "10 videos" and the 6 rows must come
    // from different counts.
    for (int i = 0; i < 10; ++i) {
        summary.assets.push_back(bundled(asset("id" + std::to_string(i), 10, "/v/Photos Library.photoslibrary/originals/v" +
                                                                               std::to_string(i) + ".mov")));
    }
    const auto card = BundleCardContent::make(summary, summary.assets);
    EXPECT_EQ(card.videosText, "10 videos");
    // With no selected videos the text is empty rather than "0 selected".
    EXPECT_EQ(card.selectedText, "");
    ASSERT_EQ(card.rows.size(), 6U);
    EXPECT_EQ(card.rows[0].displayName, "v0.mov");
    EXPECT_EQ(card.rows[0].relativePath, "originals/v0.mov");
    EXPECT_EQ(card.badgeAccessibilityLabel, "Media bundle " + summary.context.displayName());

    summary.selectedCount = 2;
    // The rows come from this list, not from the ten assets of the summary, while the selected
    // count still comes from the summary.
    const std::vector<VideoAsset> listed = {asset("x", 10, "/v/Photos Library.photoslibrary/x.mov")};
    const auto listedCard = BundleCardContent::make(summary, listed);
    EXPECT_EQ(listedCard.selectedText, "2 selected");
    ASSERT_EQ(listedCard.rows.size(), 1U);
    EXPECT_EQ(listedCard.rows[0].relativePath, ""); // a copy without a bundle context
}

TEST(ResultRowContentTest, FactsGiveTheQualityCellTheSizeLinesTheTagsAndTheBundle) {
    // Sizes and rates use decimal units: 2'500'000 bytes is 2.5 MB, and the bitrate of 12'500'000
    // set next is 12.5 Mbps.
    VideoAsset video = tagged(asset("a", 2'500'000, "/v/Trip/clip.mov"));
    video.metadata.bitrate = 12'500'000;
    const auto facts = AssetFacts::make(video);
    EXPECT_EQ(facts.displayName, "clip.mov");
    EXPECT_EQ(facts.folderPath, "/v/Trip");
    EXPECT_EQ(facts.resolution, "1920x1080");
    EXPECT_EQ(facts.duration, "00:12.50");
    EXPECT_EQ(facts.metadataSummary, "1920x1080 · 00:12.50 · 2.5 MB");
    EXPECT_EQ(facts.sizeAndBitrate, "2.5 MB · 12.5 Mbps");
    ASSERT_EQ(facts.tags.size(), 2U);
    EXPECT_EQ(facts.tags[0].color, "blue");
    // A tag without a colour keeps its place in the list with an empty colour name.
    EXPECT_EQ(facts.tags[1].color, "");
    EXPECT_FALSE(facts.isInBundle);

    VideoAsset unknown = asset("b", 10, "/v/x.mov");
    // A width of zero is enough to make the resolution unknown, though the height is left as the
    // fixture set it.
    unknown.metadata.width = 0;
    // NaN stands for a duration that could not be read; it must give the placeholder and not reach
    // the time formatting.
    unknown.metadata.duration = std::numeric_limits<double>::quiet_NaN();
    const auto none = AssetFacts::make(bundled(unknown));
    EXPECT_EQ(none.resolution, "Unknown");
    EXPECT_EQ(none.duration, "--:--");
    // The size is still shown when the bitrate is unknown, so the two halves of the line fall back
    // separately.
    EXPECT_EQ(none.sizeAndBitrate, "10 bytes · Unknown");
    EXPECT_TRUE(none.tags.empty());
    EXPECT_EQ(none.noTagsText, "No tags");
    EXPECT_TRUE(none.isInBundle);
    EXPECT_EQ(none.bundleRelativePath, "originals/x.mov");
}

} // namespace
} // namespace veradon
