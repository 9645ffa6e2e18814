/*
 * Checks the views that CleanupPlanner derives from match groups and the user's selection: result
 * rows, folder candidates and bundle summaries. Each test builds assets and groups in memory,
 * calls one planner function and compares the result, and one test feeds the movable folders back
 * into a cleanup plan. Most paths are plain text under a root that no test creates; the symlink
 * test makes real directories, because links can only be resolved on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/cleanup/CleanupPlanner.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

using namespace veradon;
using veradon::test::AssetBuilder;
using veradon::test::decision;
using IDs = std::set<std::string>;

namespace {

// An absolute path that no test here creates, so expected folder paths can be written exactly as
// the asset paths are.
const std::string kRoot = "/nonexistent-veradon-views";

std::string at(const std::string& relative) { return kRoot + "/" + relative; }

// The part of a result row that can be listed in a table. Selection, confidence, group id and
// protection are left out and have to be checked separately. The defaulted comparison lets whole
// vectors be compared at once.
struct RowSummary {
    std::string id;
    bool isKeeper;
    std::int64_t recoverableBytes;
    std::string reason;
    bool operator==(const RowSummary&) const = default;
};

// Lets GoogleTest print a row readably when a comparison fails. It must stay in the same namespace
// as RowSummary, since it is found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const RowSummary& r) {
    return out << r.id << (r.isKeeper ? " keeper " : " ") << r.recoverableBytes << " " << r.reason;
}

// Keeps the planner's row order, so comparing summaries also checks the order.
std::vector<RowSummary> summarize(const std::vector<VideoResultRow>& rows) {
    std::vector<RowSummary> out;
    for (const VideoResultRow& row : rows) out.push_back({row.id(), row.isKeeper, row.recoverableBytes, row.reason});
    return out;
}

std::vector<std::string> folderPaths(const std::vector<FolderCleanupCandidate>& candidates) {
    std::vector<std::string> out;
    for (const FolderCleanupCandidate& c : candidates) out.push_back(c.folderPath);
    return out;
}

// Finds a candidate by its exact path text, or returns null when the folder is not listed, so
// callers assert on the pointer first. The pointer refers into the vector passed in, which has to
// outlive it.
const FolderCleanupCandidate* find(const std::vector<FolderCleanupCandidate>& candidates, const std::string& path) {
    for (const FolderCleanupCandidate& c : candidates) {
        if (c.folderPath == path) return &c;
    }
    return nullptr;
}

} // namespace

TEST(ResultRows, EffectiveKeeperAndReasons) {
    // Builds the same three copies of 10, 20 and 30 bytes for each case; only the suggested keeper
    // changes.
    const auto group = [](std::optional<std::string> suggested) {
        return MatchGroup{"g",
                          {AssetBuilder("a", at("a.mov")).size(10), AssetBuilder("b", at("b.mov")).size(20),
                           AssetBuilder("c", at("c.mov")).size(30)},
                          {decision("a", "b", MatchKind::same, 0.8), decision("a", "c", MatchKind::exact, 1.0)},
                          std::move(suggested)};
    };
    struct Case {
        std::string name;
        std::optional<std::string> suggested;
        IDs selected;
        std::vector<RowSummary> expected;
    };
    // The keeper follows the selection only when exactly one copy is left unselected. With a and b
    // selected, c is that copy and becomes the keeper, so it recovers 0 bytes while a recovers its
    // 10. With only a selected, b and c both remain, no single copy stands out, and a stays keeper
    // even though it is selected.
    const std::vector<Case> cases = {
        {"suggested keeper unselected", "a", {"b"}, {{"a", true, 0, "Keeper"}, {"b", false, 20, "Duplicate"}, {"c", false, 30, "Duplicate"}}},
        {"suggested selected, one unselected file: that file keeps", "a", {"a", "b"},
         {{"a", false, 10, "Duplicate"}, {"b", false, 20, "Duplicate"}, {"c", true, 0, "Keeper"}}},
        {"suggested selected, two unselected files: the suggestion stays keeper", "a", {"a"},
         {{"a", true, 0, "Keeper"}, {"b", false, 20, "Duplicate"}, {"c", false, 30, "Duplicate"}}},
        {"no suggestion, all selected: no keeper", std::nullopt, {"a", "b", "c"},
         {{"a", false, 10, "Duplicate"}, {"b", false, 20, "Duplicate"}, {"c", false, 30, "Duplicate"}}},
    };
    for (const Case& c : cases) {
        const std::vector<VideoResultRow> rows = CleanupPlanner::rows(std::vector<MatchGroup>{group(c.suggested)}, c.selected, {});
        EXPECT_EQ(summarize(rows), c.expected) << c.name;
        for (const VideoResultRow& row : rows) {
            EXPECT_EQ(row.isSelected, c.selected.contains(row.id())) << c.name;
            // Every row carries the group's highest confidence. Copy b shows 1.0 too, although its
            // own decision is only 0.8.
            EXPECT_DOUBLE_EQ(row.confidence, 1.0) << c.name;
            EXPECT_EQ(row.groupID, "g");
        }
    }

    // Each copy carries a different mix of marks to show which reason wins: Keeper over a bundle,
    // a bundle over a tag, and a tag over the plain "Duplicate". Protection does not change the
    // reason, as the flagged copy shows.
    const MatchGroup marked{"m",
                            {AssetBuilder("keeper", at("L.photoslibrary/k.mov")).inBundle(),
                             AssetBuilder("bundleTagged", at("L.photoslibrary/t.mov")).inBundle().tag("Red"),
                             AssetBuilder("tagged", at("P/t.mov")).tag("Red"), AssetBuilder("flagged", at("x/f.mov")).protectedFlag(),
                             AssetBuilder("deeper", at("P/sub/d.mov"))},
                            {},
                            std::string("keeper")};
    // Nothing is selected, and P is passed as a protected folder.
    const std::vector<VideoResultRow> rows = CleanupPlanner::rows(std::vector<MatchGroup>{marked}, {}, {at("P")});
    EXPECT_EQ(summarize(rows), (std::vector<RowSummary>{{"keeper", true, 0, "Keeper"},
                                                        {"bundleTagged", false, 0, "Bundle review"},
                                                        {"tagged", false, 0, "Tagged"},
                                                        {"flagged", false, 0, "Duplicate"},
                                                        {"deeper", false, 0, "Duplicate"}}));
    // Protected: the own flag, or a protected folder at or above the file's folder.
    const std::vector<bool> isProtected = {rows[0].isProtected, rows[1].isProtected, rows[2].isProtected, rows[3].isProtected,
                                           rows[4].isProtected};
    // The first two copies lie under L.photoslibrary and carry no flag. The third is directly in
    // P, the fourth has its own flag, and the fifth is protected through P although it lies in
    // P/sub.
    EXPECT_EQ(isProtected, (std::vector<bool>{false, false, true, true, true}));
    EXPECT_DOUBLE_EQ(rows[0].confidence, 0.0); // no decisions
}

TEST(FolderCandidates, DirectAndAncestorFolders) {
    const std::vector<std::string> roots = {at("lib")};
    const std::vector<VideoAsset> all = {
        AssetBuilder("t1", at("lib/trips/t1.mov")).size(10), AssetBuilder("t2", at("lib/trips/t2.mov")).size(20),
        AssetBuilder("t3", at("lib/trips/t3.mov")).size(30), // known, not grouped
        AssetBuilder("s1", at("lib/shows/s1.mov")).size(40), AssetBuilder("s2", at("lib/shows/deep/s2.mov")).size(50),
    };
    // t3 is left out of the groups on purpose: the planner must count it as a known video of its
    // folder all the same.
    const std::vector<MatchGroup> groups = {
        MatchGroup{"g1", {all[0], all[1]}, {}, {}},
        MatchGroup{"g2", {all[3], all[4]}, {}, {}},
    };

    // With nothing selected no folder is listed, not even one full of grouped copies.
    EXPECT_TRUE(CleanupPlanner::folderCandidates(all, groups, {}, roots).empty());

    // Two of three known videos selected: a direct candidate that cannot move whole.
    const auto partial = CleanupPlanner::folderCandidates(all, groups, {"t1", "t2"}, roots);
    // The root lib is not listed, since only 2 of the 5 videos below it are selected. An ancestor
    // without a selected video directly in it appears only once everything below it is selected.
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].folderPath, at("lib/trips"));
    EXPECT_EQ(partial[0].knownVideoCount, 3);
    EXPECT_EQ(partial[0].selectedKnownVideoCount, 2);
    // Only the selected t1 and t2 count, 10 + 20 bytes; the 30 bytes of t3 are not included.
    EXPECT_EQ(partial[0].selectedBytes, 30);
    EXPECT_EQ(partial[0].selectedAssetIDs, (IDs{"t1", "t2"}));
    EXPECT_FALSE(partial[0].canTrashWholeFolder());

    // Everything selected: the root is a candidate that never moves whole; its subfolders can.
    const auto everything = CleanupPlanner::folderCandidates(all, groups, {"t1", "t2", "t3", "s1", "s2"}, roots);
    // Movable folders come first by selected bytes: shows with 40 + 50 = 90, trips with 60 and
    // deep with 50. The root holds the most, 150, but comes last because it cannot move.
    EXPECT_EQ(folderPaths(everything),
              (std::vector<std::string>{at("lib/shows"), at("lib/trips"), at("lib/shows/deep"), at("lib")}));
    const FolderCleanupCandidate* root = find(everything, at("lib"));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isAuthorizedRoot);
    EXPECT_FALSE(root->canTrashWholeFolder());
    EXPECT_EQ(root->knownVideoCount, 5);
    EXPECT_EQ(root->selectedBytes, 150);
    // The ancestor tally replaces the direct candidate: shows counts its subfolder's video too.
    const FolderCleanupCandidate* shows = find(everything, at("lib/shows"));
    ASSERT_NE(shows, nullptr);
    // One video sits directly in shows and one in shows/deep.
    EXPECT_EQ(shows->knownVideoCount, 2);
    EXPECT_EQ(shows->selectedAssetIDs, (IDs{"s1", "s2"}));
    EXPECT_TRUE(shows->canTrashWholeFolder());
}

TEST(FolderCandidates, AFolderHoldingAnUnselectedVideoOrAKeeperBelowItIsNotMovable) {
    const std::vector<std::string> roots = {at("lib")};
    // Each group pairs a copy to keep with one to remove, placed differently: Old has an unrelated
    // video below it, Trip has the keeper itself below it, and Spare holds nothing else.
    const std::vector<VideoAsset> all = {
        AssetBuilder("keep", at("lib/Keep/clip.mp4")).size(10), AssetBuilder("old", at("lib/Old/clip.mp4")).size(10),
        AssetBuilder("birthday", at("lib/Old/Family/birthday.mp4")).size(7), // unique, never grouped
        AssetBuilder("best", at("lib/Trip/Best/clip2.mp4")).size(20), AssetBuilder("trip", at("lib/Trip/clip2.mp4")).size(20),
        AssetBuilder("main", at("lib/Main/clip3.mp4")).size(30), AssetBuilder("spare", at("lib/Spare/clip3.mp4")).size(30),
    };
    const std::vector<MatchGroup> groups = {
        MatchGroup{"g1", {all[0], all[1]}, {decision("keep", "old", MatchKind::exact, 1)}, std::string("keep")},
        MatchGroup{"g2", {all[3], all[4]}, {decision("best", "trip", MatchKind::exact, 1)}, std::string("best")},
        MatchGroup{"g3", {all[5], all[6]}, {decision("main", "spare", MatchKind::exact, 1)}, std::string("main")},
    };
    // Only the redundant copies are chosen; no suggested keeper is in the selection.
    const IDs selection = {"old", "trip", "spare"};
    const auto candidates = CleanupPlanner::folderCandidates(all, groups, selection, roots);

    struct Case {
        std::string folder;
        std::int64_t known;
        std::int64_t selected;
        bool movable;
    };
    const std::vector<Case> cases = {
        {"lib/Old", 2, 1, false},  // the unselected unique video below it would go too
        {"lib/Trip", 2, 1, false}, // its group's keeper lies below it
        {"lib/Spare", 1, 1, true},
    };
    for (const Case& c : cases) {
        const FolderCleanupCandidate* candidate = find(candidates, at(c.folder));
        // A folder that cannot move whole is still listed when it directly holds a selected video,
        // so the lookup must succeed for all three.
        ASSERT_NE(candidate, nullptr) << c.folder;
        EXPECT_EQ(candidate->knownVideoCount, c.known) << c.folder;
        EXPECT_EQ(candidate->selectedKnownVideoCount, c.selected) << c.folder;
        EXPECT_EQ(candidate->canTrashWholeFolder(), c.movable) << c.folder;
    }

    // Choosing every movable folder gives a plan that keeps a copy of every group.
    IDs files;
    // Gathers the folders that may move whole, along with the ids they count as selected, as if
    // the user had ticked each of them.
    std::set<std::string> folders;
    for (const FolderCleanupCandidate& candidate : candidates) {
        if (!candidate.canTrashWholeFolder()) continue;
        files.insert(candidate.selectedAssetIDs.begin(), candidate.selectedAssetIDs.end());
        folders.insert(candidate.folderPath);
    }
    // Old and Trip each have 1 of 2 known videos selected, so Spare is the only folder left.
    EXPECT_EQ(folders, (std::set<std::string>{at("lib/Spare")}));
    const CleanupPlan plan = CleanupPlanner::cleanupPlan(groups, files, folders, {});
    EXPECT_TRUE(plan.isSafeToMove());
    // old and trip were in the selection, but their folders were skipped above and their ids never
    // reached the plan.
    EXPECT_EQ(plan.affectedAssetIDs, (IDs{"spare"}));
}

// The only root, lib, is no ancestor of the video, so it does not stop the climb. All three
// folders hold the same single video of 5 bytes, which leaves the path to decide their order.
TEST(FolderCandidates, FoldersOutsideEveryRootNeverMoveWhole) {
    const std::vector<VideoAsset> all = {AssetBuilder("a", at("elsewhere/x/a.mov")).size(5)};
    const std::vector<MatchGroup> groups = {MatchGroup{"g", all, {}, {}}};
    const auto candidates = CleanupPlanner::folderCandidates(all, groups, {"a"}, std::vector<std::string>{at("lib")});
    // Every folder above the video except "/" is tallied, and none may move whole.
    EXPECT_EQ(folderPaths(candidates), (std::vector<std::string>{kRoot, at("elsewhere"), at("elsewhere/x")}));
    for (const FolderCleanupCandidate& candidate : candidates) {
        // Full selection alone is not enough; being outside the roots is what blocks the move.
        EXPECT_TRUE(candidate.hasAllKnownVideosSelected()) << candidate.folderPath;
        EXPECT_FALSE(candidate.canTrashWholeFolder()) << candidate.folderPath;
        EXPECT_FALSE(candidate.isAuthorizedRoot) << candidate.folderPath;
    }
}

TEST(FolderCandidates, SymlinkedRootAndSubfolderOutsideIt) {
    const test::TempDir temp;
    // The temporary directory may itself be reached through a link, as on macOS. The planner
    // reports resolved paths, so the expected ones have to start from a resolved base.
    const std::filesystem::path base = std::filesystem::canonical(temp.path());
    // Writing this file also creates the directory "real", which must exist before the "escape"
    // link can be placed in it.
    temp.write("real/in/a.mov", "a");
    temp.write("outside/b.mov", "b");
    std::filesystem::create_directory_symlink(base / "real", base / "root-link");
    // A folder under the root that links out of it.
    std::filesystem::create_directory_symlink(base / "outside", base / "real" / "escape");
    const std::string real = (base / "real").string();

    // The assets use the real path while the root below is given through a link with a trailing
    // slash, so the two match only after both are resolved.
    const std::vector<VideoAsset> all = {AssetBuilder("a", real + "/in/a.mov").size(1),
                                         AssetBuilder("b", real + "/escape/b.mov").size(2)};
    const std::vector<MatchGroup> groups = {MatchGroup{"g", all, {}, {}}};
    const std::vector<std::string> roots = {(base / "root-link").string() + "/"};
    const auto candidates = CleanupPlanner::folderCandidates(all, groups, {"a", "b"}, roots);

    const FolderCleanupCandidate* in = find(candidates, real + "/in");
    // The folder counts as inside the root although the root was named by its link.
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(in->canTrashWholeFolder());
    // The root is listed under its resolved path, not under "root-link".
    const FolderCleanupCandidate* rootCandidate = find(candidates, real);
    ASSERT_NE(rootCandidate, nullptr);
    EXPECT_TRUE(rootCandidate->isAuthorizedRoot);
    // The linked-out folder resolves outside the root: listed, never movable, and nor is its parent.
    const FolderCleanupCandidate* escaped = find(candidates, (base / "outside").string());
    ASSERT_NE(escaped, nullptr);
    EXPECT_FALSE(escaped->canTrashWholeFolder());
    // The base lies above the root and contains both videos once the link is resolved.
    const FolderCleanupCandidate* parent = find(candidates, base.string());
    ASSERT_NE(parent, nullptr);
    EXPECT_FALSE(parent->canTrashWholeFolder());
    // Movable ones come first.
    EXPECT_TRUE(candidates.front().canTrashWholeFolder());
}

TEST(FolderCandidates, OrderMovableFirstThenBytesThenPath) {
    const std::vector<std::string> roots = {at("lib")};
    // Folder d has the most selected bytes, 500, but e in it stays unselected, so it holds 1 of 2
    // and cannot move. Folders a and b tie at 5 bytes and are listed in reverse, so that the path
    // has to settle them.
    const std::vector<VideoAsset> all = {
        AssetBuilder("a", at("lib/b/a.mov")).size(5),  AssetBuilder("b", at("lib/a/b.mov")).size(5),
        AssetBuilder("c", at("lib/c/c.mov")).size(50), AssetBuilder("d", at("lib/d/d.mov")).size(500),
        AssetBuilder("e", at("lib/d/e.mov")).size(1),
    };
    const std::vector<MatchGroup> groups = {MatchGroup{"g", all, {}, {}}};
    const auto candidates = CleanupPlanner::folderCandidates(all, groups, {"a", "b", "c", "d"}, roots);
    // lib itself is missing because one of its five videos is unselected and none lies directly in
    // it.
    EXPECT_EQ(folderPaths(candidates), (std::vector<std::string>{at("lib/c"), at("lib/a"), at("lib/b"), at("lib/d")}));
}

TEST(BundleSummaries, OnePerBundleSortedBySoftwareThenPath) {
    // P.photoslibrary has copies in both groups and must still give a single summary. "plain" lies
    // in no bundle, so it gives none, even though it is selected below.
    const std::vector<MatchGroup> groups = {
        MatchGroup{"g1",
                   {AssetBuilder("plain", at("x/p.mov")), AssetBuilder("p3", at("P.photoslibrary/z/3.mov")).size(3).inBundle(),
                    AssetBuilder("p1", at("P.photoslibrary/a/1.mov")).size(1).inBundle()},
                   {},
                   {}},
        MatchGroup{"g2",
                   {AssetBuilder("p2", at("P.photoslibrary/m/2.mov")).size(2).inBundle(),
                    AssetBuilder("im", at("Lib.imovielibrary/i.mov")).inBundle(), AssetBuilder("ap", at("A.aplibrary/a.mov")).inBundle(),
                    AssetBuilder("dr", at("D.dra/d.mov")).inBundle(), AssetBuilder("fc", at("F.fcpbundle/f.mov")).inBundle(),
                    AssetBuilder("ip", at("I.photolibrary/i.mov")).inBundle(), AssetBuilder("p2b", at("B.photoslibrary/b.mov")).inBundle()},
                   {},
                   {}},
    };
    const auto summaries = CleanupPlanner::bundleSummaries(groups, {"p3", "plain"});
    std::vector<std::string> roots;
    for (const BundleSummary& s : summaries) roots.push_back(s.id());
    // Software comes before path: the two .photoslibrary bundles stay together, and I.photolibrary
    // follows Lib.imovielibrary although its path sorts earlier.
    EXPECT_EQ(roots, (std::vector<std::string>{at("A.aplibrary"), at("D.dra"), at("F.fcpbundle"), at("B.photoslibrary"),
                                               at("P.photoslibrary"), at("Lib.imovielibrary"), at("I.photolibrary")}));
    // Index 4 is P.photoslibrary in the order just checked; adding a bundle above can shift it.
    const BundleSummary& photos = summaries[4];
    std::vector<std::string> ids;
    for (const VideoAsset& asset : photos.assets) ids.push_back(asset.id);
    // The copies of both groups are merged and sorted by path, a/1, m/2, z/3, while the groups
    // supply them as p3, p1, p2.
    EXPECT_EQ(ids, (std::vector<std::string>{"p1", "p2", "p3"}));
    EXPECT_EQ(photos.selectedCount, 1);
    // Only the selected p3 counts with its 3 bytes, not all 1 + 2 + 3.
    EXPECT_EQ(photos.recoverableBytes, 3);
    EXPECT_EQ(photos.context.bundleName, "P.photoslibrary");
    // A bundle with nothing selected is still listed, with both totals at zero.
    EXPECT_EQ(summaries[0].selectedCount, 0);
    EXPECT_EQ(summaries[0].recoverableBytes, 0);
}
