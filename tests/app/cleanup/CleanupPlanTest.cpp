#include <gtest/gtest.h>

#include <filesystem>
#include <random>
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

// A folder tree that does not exist, so paths normalize textually.
const std::string kRoot = "/nonexistent-veradon-plan";

std::string at(const std::string& relative) { return kRoot + "/" + relative; }

CleanupPlan plan(const std::vector<MatchGroup>& groups, const IDs& files, const IDs& folders = {}, const IDs& protectedFolders = {}) {
    return CleanupPlanner::cleanupPlan(groups, files, folders, protectedFolders);
}

} // namespace

TEST(CleanupPlan, NothingSelectedIsTheEmptyPlan) {
    const std::vector<MatchGroup> groups = {MatchGroup{"g", {AssetBuilder("a", at("a.mov")), AssetBuilder("b", at("b.mov"))}, {}, {}}};
    EXPECT_EQ(plan(groups, {}), CleanupPlan());
}

TEST(CleanupPlan, FilesFoldersAndProtection) {
    const std::vector<MatchGroup> groups = {
        MatchGroup{"g1",
                   {AssetBuilder("keep", at("keep/k.mov")).size(1), AssetBuilder("a1", at("A/a1.mov")).size(10).tag("Red"),
                    AssetBuilder("a2", at("A/sub/a2.mov")).size(20)},
                   {},
                   {}},
        MatchGroup{"g2",
                   {AssetBuilder("keep2", at("keep/k2.mov")).size(1), AssetBuilder("p1", at("P/p1.mov")).size(30),
                    AssetBuilder("p2", at("P/deep/p2.mov")).size(40)},
                   {},
                   {}},
        MatchGroup{"g3",
                   {AssetBuilder("f1", at("F/f1.mov")).size(50), AssetBuilder("f2", at("F/x/y/f2.mov")).size(60).protectedFlag(),
                    AssetBuilder("lib", at("L.photoslibrary/lib.mov")).size(70).inBundle()},
                   {},
                   {}},
        MatchGroup{"g4", {AssetBuilder("bc", at("A-b/bc.mov")).size(5), AssetBuilder("bc2", at("Ab.mov")).size(5)}, {}, {}},
    };
    const IDs protectedFolders = {at("P")};

    // A folder selected with its subfolder: both listed; the subfolder's file moves through the parent.
    const CleanupPlan nested = plan(groups, {"a1"}, {at("A"), at("A/sub/")}, protectedFolders);
    EXPECT_EQ(nested.folderPaths, (IDs{at("A"), at("A/sub")}));
    EXPECT_EQ(nested.affectedAssetIDs, (IDs{"a1", "a2"}));
    EXPECT_TRUE(nested.assetIDs.empty()); // a1 moves with its folder, not on its own
    EXPECT_EQ(nested.recoverableBytes, 30);
    EXPECT_EQ(nested.taggedAssetCount, 1);
    EXPECT_EQ(nested.affectedGroupCount, 1);
    EXPECT_TRUE(nested.isSafeToMove());
    EXPECT_EQ(nested.totalItemCount(), 2);

    // The protected folder itself is dropped; its files selected one by one stay, at any depth.
    const CleanupPlan guarded = plan(groups, {"p1", "p2"}, {at("P")}, protectedFolders);
    EXPECT_TRUE(guarded.folderPaths.empty());
    EXPECT_TRUE(guarded.affectedAssetIDs.empty());
    EXPECT_EQ(guarded.protectedSkippedCount, 2);
    EXPECT_EQ(guarded.affectedGroupCount, 0);
    EXPECT_TRUE(guarded.isSafeToMove());

    // A folder inside a protected folder never moves whole either.
    EXPECT_TRUE(plan(groups, {}, {at("P/deep")}, protectedFolders).folderPaths.empty());
    // A folder above a protected folder is dropped too.
    EXPECT_TRUE(plan(groups, {}, {kRoot}, protectedFolders).folderPaths.empty());

    // A folder holding a file with its own protected flag, deep below, is dropped; its other
    // files move only when selected one by one.
    const CleanupPlan flagged = plan(groups, {"lib"}, {at("F")}, protectedFolders);
    EXPECT_TRUE(flagged.folderPaths.empty());
    EXPECT_EQ(flagged.affectedAssetIDs, IDs{"lib"});
    EXPECT_EQ(flagged.assetIDs, IDs{"lib"});
    EXPECT_EQ(flagged.bundleAssetCount, 1);
    EXPECT_EQ(flagged.recoverableBytes, 70);

    // Containment needs the separator: the folder A does not cover A-b/ or Ab.mov.
    EXPECT_EQ(plan(groups, {}, {at("A")}).affectedAssetIDs, (IDs{"a1", "a2"}));
}

TEST(CleanupPlan, AGroupLosingEveryCopyMakesThePlanUnsafe) {
    const std::vector<MatchGroup> groups = {
        MatchGroup{"whole", {AssetBuilder("a", at("x/a.mov")).size(3), AssetBuilder("b", at("y/b.mov")).size(4)}, {}, {}},
        MatchGroup{"part", {AssetBuilder("c", at("x/c.mov")), AssetBuilder("d", at("z/d.mov"))}, {}, {}},
    };
    // b by hand, a and c through their folder.
    const CleanupPlan unsafe = plan(groups, {"b"}, {at("x")});
    EXPECT_EQ(unsafe.groupsWithoutRemainingCopies, IDs{"whole"});
    EXPECT_FALSE(unsafe.isSafeToMove());
    EXPECT_EQ(unsafe.affectedGroupCount, 2);
    EXPECT_EQ(unsafe.assetIDs, IDs{"b"});
}

TEST(CleanupPlan, AFileIsFreedOnlyWhenEveryNameOfItMoves) {
    // at and bt are two names of one file, ct a byte copy of it in a file of its own.
    const std::vector<MatchGroup> groups = {MatchGroup{
        "t",
        {AssetBuilder("at", at("A/t.mov")).size(50).exactHash("T").fileNumber("vol", "7"),
         AssetBuilder("bt", at("B/t.mov")).size(50).exactHash("T").fileNumber("vol", "7"),
         AssetBuilder("ct", at("C/t.mov")).size(50).exactHash("T").fileNumber("vol", "8")},
        {decision("at", "ct", MatchKind::exact, 1), decision("bt", "ct", MatchKind::exact, 1)},
        std::string("ct")}};
    struct Case {
        std::string name;
        IDs files;
        IDs folders;
        std::int64_t bytes;
    };
    const std::vector<Case> cases = {
        {"one name of the linked file", {"at"}, {}, 0},
        {"both names of the linked file", {"at", "bt"}, {}, 50},
        {"one name by hand, the other inside a folder", {"at"}, {at("B")}, 50},
        {"the file of its own", {"ct"}, {}, 50},
        {"a name of each file", {"bt", "ct"}, {}, 50},
    };
    for (const Case& c : cases) EXPECT_EQ(plan(groups, c.files, c.folders).recoverableBytes, c.bytes) << c.name;
    EXPECT_EQ(groups[0].recoverableBytes(), 50);
}

TEST(CleanupPlan, SymlinkedAndTrailingSlashFoldersMatchTheResolvedFiles) {
    const test::TempDir temp;
    const std::filesystem::path base = std::filesystem::canonical(temp.path());
    temp.write("real/sub/x.mov", "x");
    temp.write("real/sub/y.mov", "y");
    temp.write("real/keep.mov", "k");
    std::filesystem::create_directory_symlink(base / "real", base / "link");
    const std::string real = (base / "real").string();
    const std::string link = (base / "link").string();

    const std::vector<MatchGroup> groups = {MatchGroup{
        "g",
        {AssetBuilder("keep", real + "/keep.mov"), AssetBuilder("x", real + "/sub/x.mov"), AssetBuilder("y", link + "/sub/y.mov")},
        {},
        {}}};
    const CleanupPlan viaLink = plan(groups, {}, {link + "/sub/"});
    EXPECT_EQ(viaLink.folderPaths, IDs{real + "/sub"});
    EXPECT_EQ(viaLink.affectedAssetIDs, (IDs{"x", "y"}));
    EXPECT_TRUE(viaLink.isSafeToMove());

    // A protected folder named through the link protects the real folder.
    const CleanupPlan guarded = plan(groups, {"x", "y"}, {}, {link + "/sub"});
    EXPECT_TRUE(guarded.affectedAssetIDs.empty());
    EXPECT_EQ(guarded.protectedSkippedCount, 2);
}

// Smart Select and the plan read protection alike: what the plan would refuse to move is never proposed.
TEST(CleanupPlan, SmartSelectProposesNothingTheProtectedSubfolderHolds) {
    const std::vector<MatchGroup> groups = {MatchGroup{"g",
                                                       {AssetBuilder("k", at("keep/k.mov")).modified(9),
                                                        AssetBuilder("c", at("prot/sub/c.mov")).modified(1)},
                                                       {decision("k", "c", MatchKind::exact)},
                                                       {}}};
    const IDs protectedFolders = {at("prot")};
    const SmartSelectionReport report =
        CleanupPlanner::smartSelectionReport(groups, protectedFolders, KeeperPolicy::keepNewest(), {}, {});
    EXPECT_TRUE(report.selectedAssetIDs.empty());
    EXPECT_EQ(report.protectedFileCount, 1);
    // Chosen by hand, it still stays in place.
    const CleanupPlan result = plan(groups, {"c"}, {}, protectedFolders);
    EXPECT_TRUE(result.affectedAssetIDs.empty());
    EXPECT_EQ(result.protectedSkippedCount, 1);
}

// Over generated groups, selections and protections: a plan is safe exactly when no group would
// lose every copy, and the files it moves are the unprotected files selected directly or lying
// under an eligible selected folder. Smart Select's proposals never empty a group.
TEST(CleanupPlan, NeverSafeWhenAGroupWouldLoseEveryCopy) {
    std::mt19937 random(20261212);
    const std::vector<std::string> folders = {at("lib"), at("lib/A"), at("lib/A/x"), at("lib/B"), at("lib/B/y/z"), at("other")};
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    const auto inside = [](const std::string& path, const std::string& folder) { return path.starts_with(folder + "/"); };
    const KeeperPolicy policies[] = {KeeperPolicy::smart(), KeeperPolicy::exactOnly(), KeeperPolicy::keepLargest(),
                                    KeeperPolicy::keepNewest()};
    const MatchKind kinds[] = {MatchKind::exact, MatchKind::same, MatchKind::probable, MatchKind::different};

    int unsafePlans = 0;
    int safePlans = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<MatchGroup> groups;
        std::vector<VideoAsset> all;
        const std::size_t groupCount = 1 + pick(4);
        for (std::size_t g = 0; g < groupCount; ++g) {
            MatchGroup group;
            group.id = "g" + std::to_string(g);
            const std::size_t size = 1 + pick(4);
            for (std::size_t i = 0; i < size; ++i) {
                const std::string id = group.id + "-" + std::to_string(i);
                AssetBuilder asset(id, folders[pick(folders.size())] + "/" + id + ".mov");
                asset.size(static_cast<std::int64_t>(1 + pick(100))).modified(static_cast<double>(pick(5)));
                if (chance(0.1)) asset.protectedFlag();
                if (chance(0.1)) asset.tag("T" + std::to_string(pick(2)));
                group.assets.push_back(asset);
                all.push_back(asset);
                for (std::size_t j = 0; j < i; ++j) {
                    if (chance(0.7)) group.decisions.push_back(decision(group.assets[j].id, id, kinds[pick(4)]));
                }
            }
            groups.push_back(std::move(group));
        }
        IDs selected, selectedFolders, protectedFolders, manual;
        for (const VideoAsset& asset : all) {
            if (chance(0.6)) selected.insert(asset.id);
            if (chance(0.05)) manual.insert(asset.id);
        }
        for (const std::string& folder : folders) {
            if (chance(0.2)) selectedFolders.insert(folder);
            if (chance(0.1)) protectedFolders.insert(folder);
        }

        const CleanupPlan result = plan(groups, selected, selectedFolders, protectedFolders);

        // The files that move, from the rules.
        const auto isProtected = [&](const VideoAsset& asset) {
            if (asset.isProtected) return true;
            for (const std::string& p : protectedFolders) {
                if (asset.folderPath() == p || inside(asset.folderPath(), p)) return true;
            }
            return false;
        };
        const auto eligible = [&](const std::string& folder) {
            for (const std::string& p : protectedFolders) {
                if (p == folder || inside(p, folder) || inside(folder, p)) return false;
            }
            for (const VideoAsset& asset : all) {
                if (asset.isProtected && inside(asset.url.path(), folder)) return false;
            }
            return true;
        };
        IDs expectedMoving;
        for (const VideoAsset& asset : all) {
            bool underFolder = false;
            for (const std::string& folder : selectedFolders) underFolder = underFolder || (eligible(folder) && inside(asset.url.path(), folder));
            if (!isProtected(asset) && (underFolder || selected.contains(asset.id))) expectedMoving.insert(asset.id);
        }
        ASSERT_EQ(result.affectedAssetIDs, expectedMoving) << "round " << round;

        IDs emptied;
        for (const MatchGroup& group : groups) {
            bool allMove = true;
            for (const VideoAsset& asset : group.assets) allMove = allMove && result.affectedAssetIDs.contains(asset.id);
            if (allMove) emptied.insert(group.id);
        }
        ASSERT_EQ(result.groupsWithoutRemainingCopies, emptied) << "round " << round;
        ASSERT_EQ(result.isSafeToMove(), emptied.empty()) << "round " << round;
        (emptied.empty() ? safePlans : unsafePlans) += 1;

        // Smart Select (and the repair of a hand-made selection) never select a whole group.
        const KeeperPolicy& policy = policies[pick(4)];
        const CleanupPlanner::SmartSelectOptions options{chance(0.5), chance(0.5)};
        const SmartSelectionReport report = CleanupPlanner::smartSelectionReport(groups, protectedFolders, policy, manual, options);
        const IDs repaired = CleanupPlanner::selectionKeepingOneCopyPerGroup(selected, groups, manual);
        for (const IDs* selection : {&report.selectedAssetIDs, &repaired}) {
            const CleanupPlan proposed = plan(groups, *selection, {}, protectedFolders);
            ASSERT_TRUE(proposed.isSafeToMove()) << "round " << round;
        }
    }
    // The generator reaches both outcomes.
    EXPECT_GT(unsafePlans, 20);
    EXPECT_GT(safePlans, 20);
}
