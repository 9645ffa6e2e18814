#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/cleanup/CleanupPlanner.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "support/VideoAssetFixtures.hpp"

using namespace veradon;
using veradon::test::AssetBuilder;
using veradon::test::decision;
using Options = CleanupPlanner::SmartSelectOptions;
using IDs = std::set<std::string>;

namespace {

SmartSelectionReport smartSelect(const std::vector<MatchGroup>& groups, const KeeperPolicy& policy = KeeperPolicy::smart(),
                                 const IDs& protectedFolders = {}, const IDs& manualKeepers = {}, Options options = {}) {
    return CleanupPlanner::smartSelectionReport(groups, protectedFolders, policy, manualKeepers, options);
}

// A group whose first asset is linked to every other one by a decision of the given kind.
MatchGroup starGroup(std::string id, std::vector<VideoAsset> assets, MatchKind kind) {
    std::vector<MatchDecision> decisions;
    for (std::size_t i = 1; i < assets.size(); ++i) decisions.push_back(decision(assets[0].id, assets[i].id, kind));
    return MatchGroup{std::move(id), std::move(assets), std::move(decisions), std::nullopt};
}

} // namespace

TEST(SmartSelect, NoGroupsGiveTheEmptyReport) { EXPECT_EQ(smartSelect({}), SmartSelectionReport()); }

TEST(SmartSelect, OneFileGroupIsSkippedByPolicy) {
    const SmartSelectionReport report = smartSelect({starGroup("g", {AssetBuilder("a", "/m/a.mov")}, MatchKind::exact)});
    EXPECT_EQ(report.groupCount, 1);
    EXPECT_EQ(report.groupedFileCount, 1);
    EXPECT_EQ(report.redundantFileCount, 0);
    EXPECT_EQ(report.policySkippedGroupCount, 1);
    EXPECT_TRUE(report.selectedAssetIDs.empty());
}

TEST(SmartSelect, AllowedMatchKinds) {
    const auto group = [](MatchKind kind) {
        return starGroup("g", {AssetBuilder("k", "/m/k.mov").size(10).modified(9), AssetBuilder("c", "/m/c.mov").size(4).modified(1)}, kind);
    };
    struct Case {
        std::string name;
        MatchKind kind;
        KeeperPolicy policy;
        IDs expected;
    };
    // A probable match may be another video that only looks alike: it is never selected, and the
    // report counts it as left for review.
    const std::vector<Case> cases = {
        {"exact under smart", MatchKind::exact, KeeperPolicy::smart(), {"c"}},
        {"same under smart", MatchKind::same, KeeperPolicy::smart(), {"c"}},
        {"probable under smart", MatchKind::probable, KeeperPolicy::smart(), {}},
        {"different never", MatchKind::different, KeeperPolicy::smart(), {}},
        {"same under exactOnly", MatchKind::same, KeeperPolicy::exactOnly(), {}},
        {"exact under exactOnly", MatchKind::exact, KeeperPolicy::exactOnly(), {"c"}},
        {"probable under exactOnly", MatchKind::probable, KeeperPolicy::exactOnly(), {}},
        {"probable under keepLargest", MatchKind::probable, KeeperPolicy::keepLargest(), {}},
    };
    for (const Case& c : cases) {
        const SmartSelectionReport report = smartSelect({group(c.kind)}, c.policy);
        EXPECT_EQ(report.selectedAssetIDs, c.expected) << c.name;
        EXPECT_EQ(report.policySkippedGroupCount, c.expected.empty() ? 1 : 0) << c.name;
        EXPECT_EQ(report.probableGroupCount, c.kind == MatchKind::probable ? 1 : 0) << c.name;
        EXPECT_EQ(report.probableFileCount, c.kind == MatchKind::probable ? 1 : 0) << c.name;
        EXPECT_EQ(report.exactOrSameGroupCount, c.expected.empty() ? 0 : 1) << c.name;
        // A skipped group counts nothing as protected, tagged or bundle.
        EXPECT_EQ(report.protectedFileCount + report.taggedFileCount + report.bundleFileCount, 0) << c.name;
    }
}

TEST(SmartSelect, StrongestDecisionBetweenKeeperAndCopy) {
    // Of several decisions on one pair (either orientation), the strongest kind counts, then confidence.
    const std::vector<VideoAsset> assets = {AssetBuilder("k", "/m/k.mov").size(10), AssetBuilder("c", "/m/c.mov").size(1)};
    const MatchGroup group{"g", assets,
                           {decision("c", "k", MatchKind::probable, 0.99), decision("k", "c", MatchKind::same, 0.5)}, std::nullopt};
    const SmartSelectionReport report = smartSelect({group}, KeeperPolicy::keepLargest());
    EXPECT_EQ(report.selectedAssetIDs, IDs{"c"});
    EXPECT_EQ(report.exactOrSameGroupCount, 1);
    EXPECT_EQ(report.probableFileCount, 0);

    // A copy linked to the keeper only through another copy, each link exact or same, is the same
    // video; one linked through a probable match is not, and is never proposed.
    const auto chain = [](MatchKind second) {
        return MatchGroup{"g",
                          {AssetBuilder("k", "/m/k.mov").size(10), AssetBuilder("c", "/m/c.mov").size(5),
                           AssetBuilder("d", "/m/d.mov").size(1)},
                          {decision("k", "c", MatchKind::exact), decision("c", "d", second)},
                          std::nullopt};
    };
    const SmartSelectionReport chained = smartSelect({chain(MatchKind::same)}, KeeperPolicy::keepLargest());
    EXPECT_EQ(chained.selectedAssetIDs, (IDs{"c", "d"}));
    EXPECT_EQ(chained.selectedBytes, 6);
    EXPECT_EQ(chained.probableFileCount, 0);
    const SmartSelectionReport probable = smartSelect({chain(MatchKind::probable)}, KeeperPolicy::keepLargest());
    EXPECT_EQ(probable.selectedAssetIDs, IDs{"c"});
    EXPECT_EQ(probable.probableFileCount, 1); // d, tied to the keeper through c
    EXPECT_EQ(probable.probableGroupCount, 1);
    // Under exactOnly a copy reached through others is no byte copy of the keeper.
    EXPECT_EQ(smartSelect({chain(MatchKind::exact)}, KeeperPolicy::exactOnly(), {}, {"k"}).selectedAssetIDs, IDs{"c"});
}

// A video, its re-encode, and another video of the same scene that only looks alike (probable to
// both): whatever the policy, the look-alike is neither kept over the two copies nor selected, and
// one copy of the video stays.
TEST(SmartSelect, ALookAlikeTiedByProbableMatchesAloneNeitherKeepsNorGoes) {
    // The look-alike is the newest, largest, sharpest and densest file: every policy would keep it.
    const std::vector<VideoAsset> assets = {
        AssetBuilder("walk", "/m/walk.mp4").size(2000).bitrate(2e6).resolution(1280, 720).modified(10).codec("h264"),
        AssetBuilder("walk-copy", "/d/walk.mp4").size(500).bitrate(5e5).resolution(1280, 720).modified(20).codec("h264"),
        AssetBuilder("other-walk", "/d/other.mp4").size(9000).bitrate(9e6).resolution(1920, 1080).modified(90).codec("h264"),
    };
    const std::vector<MatchDecision> decisions = {
        decision("walk", "walk-copy", MatchKind::same, 0.97),
        decision("walk", "other-walk", MatchKind::probable, 0.99),
        decision("walk-copy", "other-walk", MatchKind::probable, 0.99),
    };
    struct Case {
        std::string name;
        KeeperPolicy policy;
        IDs selected;
    };
    const std::vector<Case> cases = {
        {"smart", KeeperPolicy::smart(), {"walk-copy"}},
        {"exactOnly", KeeperPolicy::exactOnly(), {}},
        {"keepLargest", KeeperPolicy::keepLargest(), {"walk-copy"}},
        {"keepNewest", KeeperPolicy::keepNewest(), {"walk"}},
        {"keepHighestResolution", KeeperPolicy::keepHighestResolution(), {"walk-copy"}},
        {"keepFolderPriority", KeeperPolicy::keepFolderPriority({"/d"}), {"walk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MatchGroup> groups = GroupAssembler(c.policy).groups(assets, decisions);
        ASSERT_EQ(groups.size(), 1u);
        ASSERT_TRUE(groups[0].suggestedKeepAssetID.has_value());
        EXPECT_NE(*groups[0].suggestedKeepAssetID, "other-walk");
        EXPECT_NE(groups[0].id, "other-walk");
        const SmartSelectionReport report = smartSelect(groups, c.policy);
        EXPECT_EQ(report.selectedAssetIDs, c.selected);
        EXPECT_FALSE(report.selectedAssetIDs.contains("other-walk"));
        // The look-alike is left for review; the re-encode under exactOnly is no probable match.
        EXPECT_EQ(report.probableFileCount, 1);
        EXPECT_EQ(report.probableGroupCount, 1);
    }
}

// What the report counts as left for review: the files that probable decisions alone tie to the
// keeper, names of one file once, before protection is asked.
TEST(SmartSelect, CopiesTiedToTheKeeperByProbableMatchesAloneAreCountedOnce) {
    const auto group = [](std::string id, std::vector<VideoAsset> assets, std::vector<MatchDecision> decisions) {
        return MatchGroup{std::move(id), std::move(assets), std::move(decisions), std::nullopt};
    };
    // k and k2 are the keepers (the user's choice) in every case.
    struct Case {
        std::string name;
        std::vector<MatchGroup> groups;
        IDs selected;
        std::int64_t probableFiles, probableGroups;
    };
    const std::vector<Case> cases = {
        {"two names of one look-alike file",
         {group("g",
                {AssetBuilder("k", "/m/k.mov"), AssetBuilder("p1", "/m/A/p.mov").fileNumber("vol", "7"),
                 AssetBuilder("p2", "/m/B/p.mov").fileNumber("vol", "7")},
                {decision("k", "p1", MatchKind::probable), decision("k", "p2", MatchKind::probable)})},
         {}, 1, 1},
        {"a look-alike in a protected folder counts as left for review",
         {group("g", {AssetBuilder("k", "/m/k.mov"), AssetBuilder("p", "/prot/p.mov")}, {decision("k", "p", MatchKind::probable)})},
         {}, 1, 1},
        {"probable to the keeper, but the same video through another copy",
         {group("g", {AssetBuilder("k", "/m/k.mov"), AssetBuilder("c", "/m/c.mov"), AssetBuilder("d", "/m/d.mov")},
                {decision("k", "d", MatchKind::probable), decision("k", "c", MatchKind::same), decision("c", "d", MatchKind::same)})},
         {"c", "d"}, 0, 0},
        {"a copy no decision ties to the keeper",
         {group("g", {AssetBuilder("k", "/m/k.mov"), AssetBuilder("c", "/m/c.mov"), AssetBuilder("x", "/m/x.mov")},
                {decision("k", "c", MatchKind::same)})},
         {"c"}, 0, 0},
        {"two groups, one look-alike in each",
         {group("g", {AssetBuilder("k", "/m/k.mov"), AssetBuilder("c", "/m/c.mov"), AssetBuilder("p", "/m/p.mov")},
                {decision("k", "c", MatchKind::exact), decision("c", "p", MatchKind::probable)}),
          group("h", {AssetBuilder("k2", "/m/k2.mov"), AssetBuilder("q", "/m/q.mov")}, {decision("k2", "q", MatchKind::probable)})},
         {"c"}, 2, 2},
    };
    for (const Case& c : cases) {
        const SmartSelectionReport report = smartSelect(c.groups, KeeperPolicy::smart(), {"/prot"}, {"k", "k2"});
        EXPECT_EQ(report.selectedAssetIDs, c.selected) << c.name;
        EXPECT_EQ(report.probableFileCount, c.probableFiles) << c.name;
        EXPECT_EQ(report.probableGroupCount, c.probableGroups) << c.name;
        EXPECT_EQ(report.protectedFileCount, 0) << c.name; // nothing else counts a look-alike
    }
}

TEST(SmartSelect, ByteCopiesAreJudgedByTheirWholeExactSet) {
    // Byte-identical copies are linked only to their set's first copy, and a visual match names
    // one copy per set; every copy still counts as what it is.
    const auto copy = [](const std::string& id, const std::string& hash, std::int64_t width) {
        return AssetBuilder(id, "/m/" + id + "/clip.mp4").size(width).resolution(width, width * 3 / 4).exactHash(hash);
    };
    struct Case {
        std::string name;
        MatchGroup group;
        KeeperPolicy policy;
        IDs manualKeepers;
        IDs expected;
    };
    const MatchGroup fourCopies{"four",
                                {copy("c1", "H", 640), copy("c2", "H", 640), copy("c3", "H", 640), copy("c4", "H", 640)},
                                {decision("c1", "c2", MatchKind::exact, 1), decision("c1", "c3", MatchKind::exact, 1),
                                 decision("c1", "c4", MatchKind::exact, 1)},
                                std::nullopt};
    const MatchGroup reencodes{"hd",
                               {copy("hd", "H", 640), copy("s1", "S", 320), copy("s2", "S", 320), copy("s3", "S", 320)},
                               {decision("s1", "s2", MatchKind::exact, 1), decision("s1", "s3", MatchKind::exact, 1),
                                decision("hd", "s1", MatchKind::same, 0.95)},
                               std::nullopt};
    const MatchGroup twoOriginals{"two",
                                  {copy("h1", "H", 640), copy("h2", "H", 640), copy("s1", "S", 320), copy("s2", "S", 320)},
                                  {decision("h1", "h2", MatchKind::exact, 1), decision("s1", "s2", MatchKind::exact, 1),
                                   decision("h1", "s1", MatchKind::same, 0.95)},
                                  std::nullopt};
    const std::vector<Case> cases = {
        {"keeper is another byte copy than the set's first", fourCopies, KeeperPolicy::smart(), {"c3"}, {"c1", "c2", "c4"}},
        {"exact duplicates only, keeper another byte copy", fourCopies, KeeperPolicy::exactOnly(), {"c3"}, {"c1", "c2", "c4"}},
        {"every byte copy of a re-encode", reencodes, KeeperPolicy::smart(), {}, {"s1", "s2", "s3"}},
        {"re-encodes linked to the keeper's twin", twoOriginals, KeeperPolicy::smart(), {"h2"}, {"h1", "s1", "s2"}},
        {"exact duplicates only: the twin, not the re-encodes", twoOriginals, KeeperPolicy::exactOnly(), {"h2"}, {"h1"}},
    };
    for (const Case& c : cases) {
        const SmartSelectionReport report = smartSelect({c.group}, c.policy, {}, c.manualKeepers);
        EXPECT_EQ(report.selectedAssetIDs, c.expected) << c.name;
        std::int64_t bytes = 0;
        for (const VideoAsset& asset : c.group.assets) {
            if (c.expected.contains(asset.id)) bytes += asset.metadata.fileSize;
        }
        EXPECT_EQ(report.selectedBytes, bytes) << c.name;
        EXPECT_EQ(report.exactOrSameGroupCount, 1) << c.name;
        EXPECT_EQ(report.policySkippedGroupCount, 0) << c.name;
    }
}

TEST(SmartSelect, NamesOfOneFileAreOneFile) {
    // at and bt are two names of one file; ct is a byte copy in a file of its own.
    const MatchGroup group{"t",
                           {AssetBuilder("at", "/m/A/t.mov").size(50).exactHash("T").fileNumber("vol", "7"),
                            AssetBuilder("bt", "/m/B/t.mov").size(50).exactHash("T").fileNumber("vol", "7"),
                            AssetBuilder("ct", "/m/C/t.mov").size(50).exactHash("T").fileNumber("vol", "8")},
                           {decision("at", "ct", MatchKind::exact, 1), decision("bt", "ct", MatchKind::exact, 1)},
                           std::nullopt};
    struct Case {
        std::string keeper;
        IDs expected;
    };
    const std::vector<Case> cases = {{"at", {"ct"}}, {"bt", {"ct"}}, {"ct", {"at", "bt"}}};
    for (const Case& c : cases) {
        const SmartSelectionReport report = smartSelect({group}, KeeperPolicy::smart(), {}, {c.keeper});
        EXPECT_EQ(report.selectedAssetIDs, c.expected) << c.keeper;
        EXPECT_EQ(report.selectedBytes, 50) << c.keeper;
        EXPECT_EQ(report.groupedFileCount, 3) << c.keeper;
        EXPECT_EQ(report.redundantFileCount, 1) << c.keeper;
    }
}

TEST(SmartSelect, ProtectionTagsAndBundles) {
    // The keeper is the newest copy; every other copy is an exact match of it.
    const VideoAsset keeper = AssetBuilder("k", "/m/keep/k.mov").size(1).modified(100).tag("Red");
    struct Case {
        std::string name;
        VideoAsset copy;
        Options options;
        bool selected;
        std::int64_t protectedCount, taggedCount, bundleCount;
    };
    const std::vector<Case> cases = {
        {"plain copy", AssetBuilder("c", "/m/x/c.mov").size(7), {}, true, 0, 0, 0},
        {"directly in a protected folder", AssetBuilder("c", "/prot/c.mov").size(7), {}, false, 1, 0, 0},
        {"in a subfolder of a protected folder", AssetBuilder("c", "/prot/sub/c.mov").size(7), {}, false, 1, 0, 0},
        {"deep below a protected folder", AssetBuilder("c", "/prot/2019/a/b/c.mov").size(7), {}, false, 1, 0, 0},
        {"in a folder whose name only begins like the protected one", AssetBuilder("c", "/prot old/c.mov").size(7), {}, true, 0, 0, 0},
        {"own protected flag", AssetBuilder("c", "/m/x/c.mov").size(7).protectedFlag(), {}, false, 1, 0, 0},
        {"tag the keeper also carries", AssetBuilder("c", "/m/x/c.mov").size(7).tag("Red"), {}, true, 0, 0, 0},
        {"tag the keeper lacks", AssetBuilder("c", "/m/x/c.mov").size(7).tag("Red").tag("Blue"), {}, false, 0, 1, 0},
        {"tag allowed", AssetBuilder("c", "/m/x/c.mov").size(7).tag("Blue"), {true, false}, true, 0, 0, 0},
        {"only the agent's duplicate tag", AssetBuilder("c", "/m/x/c.mov").size(7).tag("Veradon: duplicate"), {}, true, 0, 0, 0},
        {"the agent's tag beside a tag the keeper lacks", AssetBuilder("c", "/m/x/c.mov").size(7).tag("Veradon: duplicate").tag("Blue"),
         {}, false, 0, 1, 0},
        {"in a bundle", AssetBuilder("c", "/m/L.photoslibrary/c.mov").size(7).inBundle(), {}, false, 0, 0, 1},
        {"in a bundle, allowed", AssetBuilder("c", "/m/L.photoslibrary/c.mov").size(7).inBundle(), {false, true}, true, 0, 0, 0},
        {"bundle and tag count once, as bundle", AssetBuilder("c", "/m/L.photoslibrary/c.mov").size(7).inBundle().tag("Blue"), {}, false, 0, 0, 1},
        {"bundle allowed, tag not", AssetBuilder("c", "/m/L.photoslibrary/c.mov").size(7).inBundle().tag("Blue"), {false, true}, false, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const SmartSelectionReport report =
            smartSelect({starGroup("g", {keeper, c.copy}, MatchKind::exact)}, KeeperPolicy::keepNewest(), {"/prot"}, {}, c.options);
        EXPECT_EQ(report.selectedAssetIDs.contains("c"), c.selected) << c.name;
        EXPECT_EQ(report.selectedBytes, c.selected ? 7 : 0) << c.name;
        EXPECT_EQ(report.protectedFileCount, c.protectedCount) << c.name;
        EXPECT_EQ(report.protectedFolderPaths, c.protectedCount ? IDs{c.copy.folderPath()} : IDs{}) << c.name;
        EXPECT_EQ(report.taggedFileCount, c.taggedCount) << c.name;
        EXPECT_EQ(report.bundleFileCount, c.bundleCount) << c.name;
        EXPECT_FALSE(report.selectedAssetIDs.contains("k")) << c.name;
    }
}

// Without bundle files allowed, a keeper inside an application's library would leave the copies
// outside it as the only ones proposed: the keeper comes from outside the bundles instead, by the
// same policy, unless the user chose one.
TEST(SmartSelect, WithoutBundleFilesTheKeeperLiesOutsideBundles) {
    struct Case {
        std::string name;
        KeeperPolicy policy;
        bool allowBundleFiles;
        IDs manualKeepers;
        IDs selected;
        std::int64_t bundleCount;
    };
    const std::vector<Case> cases = {
        {"newest", KeeperPolicy::keepNewest(), false, {}, {"backup"}, 1},
        {"largest", KeeperPolicy::keepLargest(), false, {}, {"backup"}, 1},
        {"highest resolution", KeeperPolicy::keepHighestResolution(), false, {}, {"backup"}, 1},
        {"bundle files allowed: the library copy stays the keeper", KeeperPolicy::keepNewest(), true, {}, {"movies", "backup"}, 0},
        {"a keeper the user chose inside the library stays", KeeperPolicy::keepNewest(), false, {"library"}, {"movies", "backup"}, 0},
    };
    // The library copy is the newest, largest and sharpest; the copy in Movies comes next.
    const std::vector<VideoAsset> assets = {
        AssetBuilder("library", "/m/Photos Library.photoslibrary/originals/A/a.mov").inBundle().size(300).resolution(1920, 1080).modified(9),
        AssetBuilder("movies", "/m/Movies/a.mov").size(200).resolution(1280, 720).modified(5),
        AssetBuilder("backup", "/m/Backup/a.mov").size(100).resolution(640, 360).modified(1),
    };
    const MatchGroup group{"g", assets,
                           {decision("library", "movies", MatchKind::same), decision("library", "backup", MatchKind::same),
                            decision("movies", "backup", MatchKind::same)},
                           std::nullopt};
    for (const Case& c : cases) {
        const SmartSelectionReport report = smartSelect({group}, c.policy, {}, c.manualKeepers, Options{false, c.allowBundleFiles});
        EXPECT_EQ(report.selectedAssetIDs, c.selected) << c.name;
        EXPECT_EQ(report.bundleFileCount, c.bundleCount) << c.name;
    }
    // Every copy inside bundles: the policy's keeper among them, and the other copy is left as a bundle file.
    const MatchGroup inside = starGroup("g", {AssetBuilder("old", "/m/A.photoslibrary/a.mov").inBundle().modified(1),
                                              AssetBuilder("new", "/m/B.photoslibrary/a.mov").inBundle().modified(9)},
                                        MatchKind::exact);
    const SmartSelectionReport allInside = smartSelect({inside}, KeeperPolicy::keepNewest());
    EXPECT_TRUE(allInside.selectedAssetIDs.empty());
    EXPECT_EQ(allInside.bundleFileCount, 1);
    EXPECT_EQ(allInside.policySkippedGroupCount, 0);
}

TEST(SmartSelect, ManualKeeperWinsOverPolicyAndConsistency) {
    const MatchGroup group = starGroup(
        "g", {AssetBuilder("best", "/m/a/best.mov").size(900).modified(9), AssetBuilder("mine", "/m/b/mine.mov").size(1).modified(1)},
        MatchKind::same);
    for (const KeeperPolicy& policy : {KeeperPolicy::smart(), KeeperPolicy::keepLargest(), KeeperPolicy::keepNewest()}) {
        const SmartSelectionReport report = smartSelect({group}, policy, {}, {"mine"});
        EXPECT_EQ(report.selectedAssetIDs, IDs{"best"});
        EXPECT_EQ(report.selectedBytes, 900);
    }
}

TEST(SmartSelect, KeepersFollowTheFolderKeptBeforeForTheSameFolders) {
    // Two groups over the folders /lib/A and /lib/B with equivalent copies: the newer copy lies in A.
    const auto group = [](const std::string& id) {
        return starGroup(id,
                         {AssetBuilder(id + "-a", "/lib/A/" + id + ".mov").modified(9),
                          AssetBuilder(id + "-b", "/lib/B/" + id + ".mov").modified(1)},
                         MatchKind::exact);
    };
    // Without history the policy keeps the newer copy in A, and so does the second group.
    EXPECT_EQ(smartSelect({group("g1"), group("g2")}).selectedAssetIDs, (IDs{"g1-b", "g2-b"}));
    // The user keeps the first group's copy in B: the second group follows to B.
    const SmartSelectionReport report = smartSelect({group("g1"), group("g2")}, KeeperPolicy::smart(), {}, {"g1-b"});
    EXPECT_EQ(report.selectedAssetIDs, (IDs{"g1-a", "g2-a"}));
    // Policies with a single candidate never consult the history.
    const SmartSelectionReport newest = smartSelect({group("g1"), group("g2")}, KeeperPolicy::keepNewest(), {}, {"g1-b"});
    EXPECT_EQ(newest.selectedAssetIDs, (IDs{"g1-a", "g2-b"}));
}

TEST(SmartSelect, KeeperSelectedInAnEarlierGroup) {
    // keepLargest: x keeps in the first group, so y is selected; y keeps in the second group.
    const MatchGroup first = starGroup("g1", {AssetBuilder("x", "/m/x.mov").size(100), AssetBuilder("y", "/m/y.mov").size(50)}, MatchKind::exact);
    const MatchGroup second = starGroup("g2", {AssetBuilder("y", "/m/y.mov").size(50), AssetBuilder("z", "/m/z.mov").size(10)}, MatchKind::exact);
    // Every file of the second group ends up selected: its keeper y is taken back out.
    const SmartSelectionReport report = smartSelect({first, second}, KeeperPolicy::keepLargest());
    EXPECT_EQ(report.selectedAssetIDs, IDs{"z"});
    EXPECT_EQ(report.selectedBytes, 10);

    // When z stays (protected), y stays selected from the first group.
    const MatchGroup guarded = starGroup(
        "g2", {AssetBuilder("y", "/m/y.mov").size(50), AssetBuilder("z", "/m/z.mov").size(10).protectedFlag()}, MatchKind::exact);
    const SmartSelectionReport kept = smartSelect({first, guarded}, KeeperPolicy::keepLargest());
    EXPECT_EQ(kept.selectedAssetIDs, IDs{"y"});
    EXPECT_EQ(kept.selectedBytes, 50);
    EXPECT_EQ(kept.protectedFileCount, 1);
}

TEST(SmartSelect, RepairKeepsOneCopyPerGroup) {
    const std::vector<MatchGroup> groups = {
        MatchGroup{"suggested", {AssetBuilder("a", "/m/a.mov"), AssetBuilder("b", "/m/b.mov")}, {}, std::string("b")},
        MatchGroup{"stranger", {AssetBuilder("c", "/m/c.mov"), AssetBuilder("d", "/m/d.mov")}, {}, std::string("zz")},
        MatchGroup{"manual", {AssetBuilder("e", "/m/e.mov"), AssetBuilder("f", "/m/f.mov")}, {}, std::string("e")},
        MatchGroup{"partly", {AssetBuilder("g", "/m/g.mov"), AssetBuilder("h", "/m/h.mov")}, {}, std::nullopt},
        MatchGroup{"empty", {}, {}, std::nullopt},
    };
    const IDs repaired =
        CleanupPlanner::selectionKeepingOneCopyPerGroup({"a", "b", "c", "d", "e", "f", "g", "x"}, groups, {"f", "x"});
    // The suggested keeper b stays; c (first file) stays for the suggestion outside the group; the
    // manual keepers f and x leave; a partly selected group is untouched.
    EXPECT_EQ(repaired, (IDs{"a", "d", "e", "g"}));
}

// Members judged different from each other (a~b and b~c the same video, a~c not), grouped by the
// real assembler: nothing of their group is proposed, however each links to the kept copy; the
// other group is selected as before.
TEST(SmartSelect, AGroupWhoseMembersDisagreeIsLeftForReview) {
    const std::vector<VideoAsset> assets = {AssetBuilder("b", "/m/b.mov").size(30), AssetBuilder("a", "/m/a.mov").size(20),
                                            AssetBuilder("c", "/m/c.mov").size(10), AssetBuilder("k", "/n/k.mov").size(30),
                                            AssetBuilder("x", "/n/x.mov").size(10)};
    const std::vector<MatchDecision> decisions = {decision("a", "b", MatchKind::same), decision("b", "c", MatchKind::same),
                                                  decision("a", "c", MatchKind::different), decision("k", "x", MatchKind::exact)};
    const std::vector<MatchGroup> groups = GroupAssembler(KeeperPolicy::keepLargest())
                                               .groups(assets, GroupAssembler::decisionsFor(ResultPrecision::allVisual, decisions));
    ASSERT_EQ(groups.size(), 2u);
    const SmartSelectionReport report = smartSelect(groups, KeeperPolicy::keepLargest());
    EXPECT_EQ(report.selectedAssetIDs, IDs{"x"});
    EXPECT_EQ(report.reviewGroupCount, 1);
    EXPECT_EQ(report.exactOrSameGroupCount, 1);
    EXPECT_EQ(report.groupCount, 2);
}

// A damaged or cut copy is not kept over a sound, complete one, so the sound copy is never
// proposed; a keeper the user chose still stands, whatever it is, though no copy that holds more
// than it is proposed.
TEST(SmartSelect, TheSoundCompleteCopyStaysUnlessTheUserChoseAnother) {
    const auto group = [] {
        return starGroup("g",
                         {AssetBuilder("old-sound", "/m/c.mov").size(100).modified(1).bitrate(1e6).frameRate(25).duration(60),
                          AssetBuilder("new-damaged", "/m/a.mov").size(100).modified(90).frameRate(25).duration(60).damagedSamples(2),
                          AssetBuilder("new-trimmed", "/m/b.mov").size(100).modified(80).bitrate(4e6).frameRate(25).duration(59)},
                         MatchKind::same);
    };
    struct Case {
        std::string name;
        KeeperPolicy policy;
        IDs manual;
        IDs selected;
    };
    const std::vector<Case> cases = {
        {"smart", KeeperPolicy::smart(), {}, {"new-damaged", "new-trimmed"}},
        {"newest", KeeperPolicy::keepNewest(), {}, {"new-damaged", "new-trimmed"}},
        // Both other copies are longer than the one the user keeps: neither is proposed.
        {"the user keeps the trimmed copy", KeeperPolicy::smart(), {"new-trimmed"}, {}},
        // The other copies' pictures are intact where the damaged one's are not.
        {"the user keeps the damaged copy", KeeperPolicy::smart(), {"new-damaged"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(smartSelect({group()}, c.policy, {}, c.manual).selectedAssetIDs, c.selected) << c.name;
    }
}
