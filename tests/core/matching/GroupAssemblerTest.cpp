#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>

#include "core/matching/GroupAssembler.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

using test::AssetBuilder;
using test::decision;

// The member ids of each group, in group order.
std::vector<std::vector<std::string>> memberIDs(const std::vector<MatchGroup>& groups) {
    std::vector<std::vector<std::string>> result;
    for (const auto& group : groups) {
        std::vector<std::string> ids;
        for (const auto& asset : group.assets) ids.push_back(asset.id);
        result.push_back(ids);
    }
    return result;
}

std::vector<std::string> decisionIDs(const MatchGroup& group) {
    std::vector<std::string> ids;
    for (const auto& d : group.decisions) ids.push_back(d.id + ":" + std::string(rawValue(d.kind)));
    return ids;
}

TEST(GroupAssembler, NothingVisibleGivesNoGroups) {
    const std::vector<VideoAsset> assets = {AssetBuilder("a", "/v/a.mov"), AssetBuilder("b", "/v/b.mov")};
    const GroupAssembler assembler(KeeperPolicy::keepLargest());
    EXPECT_TRUE(assembler.groups(assets, {}).empty());
    EXPECT_TRUE(assembler.groups(assets, {decision("a", "b", MatchKind::different, 0.5)}).empty());
}

// X–Y exact, Y–Z same, nothing between X and Z: Z joins only when the kept copy of {X, Y} is Y,
// the one copy Z has been matched with.
TEST(GroupAssembler, ChainJoinsOnlyThroughTheRepresentative) {
    struct Case {
        const char* name;
        KeeperPolicy policy;
        std::vector<std::string> members;
        std::string keeper;
    };
    const Case cases[] = {
        {"largest keeps X", KeeperPolicy::keepLargest(), {"x", "y"}, "x"},
        {"newest keeps Y", KeeperPolicy::keepNewest(), {"x", "y", "z"}, "y"},
        {"folder keeps Y", KeeperPolicy::keepFolderPriority({"/keep"}), {"x", "y", "z"}, "y"},
    };
    const std::vector<VideoAsset> assets = {AssetBuilder("x", "/v/x.mov").size(300).modified(100),
                                            AssetBuilder("y", "/keep/y.mov").size(200).modified(300),
                                            AssetBuilder("z", "/v/z.mov").size(100).modified(200)};
    const std::vector<MatchDecision> decisions = {decision("y", "z", MatchKind::same, 0.95),
                                                  decision("x", "y", MatchKind::exact, 1)};
    for (const auto& c : cases) {
        const auto groups = GroupAssembler(c.policy).groups(assets, decisions);
        ASSERT_EQ(groups.size(), 1u) << c.name;
        EXPECT_EQ(memberIDs(groups)[0], c.members) << c.name;
        EXPECT_EQ(groups[0].id, c.keeper) << c.name;
        EXPECT_EQ(groups[0].suggestedKeepAssetID, c.keeper) << c.name;
    }
}

// A~B and B~C the same video but A~C different: both join B's group, which says that its members
// disagree. A `different` verdict between members of two groups, or one the precision would drop,
// marks nothing; decisionsFor keeps the verdicts a precision shows and every `different` one.
TEST(GroupAssembler, MembersJudgedDifferentMarkTheirGroup) {
    const std::vector<VideoAsset> assets = {AssetBuilder("a", "/v/a.mov").size(100), AssetBuilder("b", "/v/b.mov").size(300),
                                            AssetBuilder("c", "/v/c.mov").size(200), AssetBuilder("d", "/v/d.mov").size(50),
                                            AssetBuilder("e", "/v/e.mov").size(40)};
    const std::vector<MatchDecision> star = {decision("a", "b", MatchKind::same, 0.97), decision("b", "c", MatchKind::same, 0.96),
                                             decision("d", "e", MatchKind::exact, 1)};
    struct Case {
        const char* name;
        std::vector<MatchDecision> extra;
        ResultPrecision precision;
        std::vector<bool> disagree; // per group, in group order
    };
    const std::vector<Case> cases = {
        {"a and c different", {decision("a", "c", MatchKind::different, 0.4)}, ResultPrecision::allVisual, {false, true}},
        {"a and c probable", {decision("a", "c", MatchKind::probable, 0.8)}, ResultPrecision::allVisual, {false, false}},
        {"a and c probable, not shown", {decision("a", "c", MatchKind::probable, 0.8)}, ResultPrecision::confident, {false, false}},
        {"different across two groups", {decision("a", "d", MatchKind::different, 0.4)}, ResultPrecision::allVisual, {false, false}},
    };
    for (const Case& c : cases) {
        std::vector<MatchDecision> all = star;
        all.insert(all.end(), c.extra.begin(), c.extra.end());
        const auto groups = GroupAssembler(KeeperPolicy::keepLargest()).groups(assets, GroupAssembler::decisionsFor(c.precision, all));
        ASSERT_EQ(memberIDs(groups), (std::vector<std::vector<std::string>>{{"d", "e"}, {"b", "c", "a"}})) << c.name;
        std::vector<bool> disagree;
        for (const MatchGroup& group : groups) disagree.push_back(group.membersDisagree);
        EXPECT_EQ(disagree, c.disagree) << c.name;
        // The verdict marks the group; it is none of the decisions the group shows.
        for (const MatchDecision& d : groups[1].decisions) EXPECT_TRUE(d.isVisibleMatch()) << c.name;
    }
    const std::vector<MatchDecision> mixed = {decision("a", "b", MatchKind::probable), decision("a", "c", MatchKind::different),
                                              decision("b", "c", MatchKind::same)};
    std::vector<std::string> kept;
    for (const MatchDecision& d : GroupAssembler::decisionsFor(ResultPrecision::confident, mixed)) kept.push_back(d.id);
    EXPECT_EQ(kept, (std::vector<std::string>{"a::c", "b::c"}));
}

// Byte-identical copies count as one video: an exact group needs only its star of decisions, and
// a look-alike matched with one copy joins whichever copy is kept. Without the shared hash the same
// decisions leave out the copies that were never matched with the kept one.
TEST(GroupAssembler, ByteIdenticalCopiesJoinThroughTheirTwin) {
    struct Case {
        const char* name;
        KeeperPolicy policy;
        bool sharedHash;
        std::vector<std::string> members;
        std::string keeper;
    };
    const Case cases[] = {
        {"largest keeps the look-alike", KeeperPolicy::keepLargest(), true, {"v", "a", "b", "c"}, "v"},
        {"newest keeps a copy off the star", KeeperPolicy::keepNewest(), true, {"v", "a", "b", "c"}, "c"},
        {"folder keeps another copy", KeeperPolicy::keepFolderPriority({"/keep"}), true, {"v", "a", "b", "c"}, "b"},
        {"smart", KeeperPolicy::smart(), true, {"v", "a", "b", "c"}, ""},
        {"exact only", KeeperPolicy::exactOnly(), true, {"v", "a", "b", "c"}, ""},
        {"highest resolution", KeeperPolicy::keepHighestResolution(), true, {"v", "a", "b", "c"}, ""},
        {"newest, no shared hash", KeeperPolicy::keepNewest(), false, {"a", "b"}, "b"},
    };
    for (const auto& c : cases) {
        std::vector<VideoAsset> assets = {AssetBuilder("a", "/v/a.mov").size(200).modified(100),
                                          AssetBuilder("b", "/keep/b.mov").size(200).modified(200),
                                          AssetBuilder("c", "/v/deep/er/c.mov").size(200).modified(400),
                                          AssetBuilder("v", "/v/v.mov").size(900).modified(300)};
        for (auto& asset : assets) {
            if (c.sharedHash && asset.id != "v") asset.exactHash = "bytes";
        }
        // The exact star is centred on a; the look-alike was verified against a only.
        const std::vector<MatchDecision> decisions = {decision("a", "b", MatchKind::exact, 1),
                                                      decision("a", "c", MatchKind::exact, 1),
                                                      decision("v", "a", MatchKind::same, 0.97)};
        const auto groups = GroupAssembler(c.policy).groups(assets, decisions);
        ASSERT_EQ(groups.size(), 1u) << c.name << ": " << testing::PrintToString(memberIDs(groups));
        std::vector<std::string> members = memberIDs(groups)[0];
        std::sort(members.begin(), members.end());
        std::vector<std::string> expected = c.members;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(members, expected) << c.name;
        if (!c.keeper.empty()) {
            EXPECT_EQ(groups[0].suggestedKeepAssetID, c.keeper) << c.name;
        }
        EXPECT_EQ(groups[0].id, groups[0].suggestedKeepAssetID) << c.name;
    }
}

// Names of one file (hard links) are one file: alone they make no group, and with a real copy
// they all join its group, whichever pairs were recorded.
TEST(GroupAssembler, NamesOfOneFileAreNotDuplicatesOfEachOther) {
    const std::vector<VideoAsset> assets = {
        AssetBuilder("am", "/A/m.mov").size(10).exactHash("M").fileNumber("vol", "1"),
        AssetBuilder("bm", "/B/m.mov").size(10).exactHash("M").fileNumber("vol", "1"),
        AssetBuilder("at", "/A/t.mov").size(20).exactHash("T").fileNumber("vol", "2"),
        AssetBuilder("bt", "/B/t.mov").size(20).exactHash("T").fileNumber("vol", "2"),
        AssetBuilder("ct", "/C/t.mov").size(20).exactHash("T").fileNumber("vol", "3"),
    };
    struct Case {
        const char* name;
        std::vector<MatchDecision> decisions;
        std::vector<std::vector<std::string>> groups;
    };
    const Case cases[] = {
        {"two names alone", {decision("am", "bm", MatchKind::exact, 1)}, {}},
        {"each name paired with the copy",
         {decision("at", "ct", MatchKind::exact, 1), decision("bt", "ct", MatchKind::exact, 1)},
         {{"at", "bt", "ct"}}},
        {"a star through the other name",
         {decision("at", "bt", MatchKind::exact, 1), decision("at", "ct", MatchKind::exact, 1),
          decision("am", "bm", MatchKind::exact, 1)},
         {{"at", "bt", "ct"}}},
    };
    for (const auto& c : cases) {
        auto groups = memberIDs(GroupAssembler(KeeperPolicy::keepLargest()).groups(assets, c.decisions));
        for (auto& members : groups) std::sort(members.begin(), members.end());
        EXPECT_EQ(groups, c.groups) << c.name;
    }
}

// Groups {A, B} and {C, D} (kept copies A and C) and a decision B–D between them: they merge only
// when B matches C and D matches A.
TEST(GroupAssembler, GroupsMergeWhenBothSidesMatchTheOtherRepresentative) {
    const std::vector<VideoAsset> assets = {
        AssetBuilder("a", "/v/a.mov").size(400), AssetBuilder("b", "/v/b.mov").size(300),
        AssetBuilder("c", "/v/c.mov").size(200), AssetBuilder("d", "/v/d.mov").size(100)};
    const std::vector<MatchDecision> base = {decision("a", "b", MatchKind::exact, 1),
                                             decision("c", "d", MatchKind::exact, 1),
                                             decision("b", "d", MatchKind::probable, 0.9)};
    struct Case {
        const char* name;
        std::vector<MatchDecision> cross; // applied after B–D (lower confidence)
        std::vector<std::vector<std::string>> groups;
    };
    const Case cases[] = {
        {"both sides match",
         {decision("b", "c", MatchKind::probable, 0.8), decision("a", "d", MatchKind::probable, 0.8)},
         {{"a", "b", "c", "d"}}},
        {"only B matches C", {decision("b", "c", MatchKind::probable, 0.8)}, {{"a", "b"}, {"c", "d"}}},
        {"only D matches A", {decision("a", "d", MatchKind::probable, 0.8)}, {{"a", "b"}, {"c", "d"}}},
    };
    const GroupAssembler assembler(KeeperPolicy::keepLargest());
    for (const auto& c : cases) {
        auto decisions = base;
        decisions.insert(decisions.end(), c.cross.begin(), c.cross.end());
        const auto groups = assembler.groups(assets, decisions);
        EXPECT_EQ(memberIDs(groups), c.groups) << c.name;
        EXPECT_EQ(groups[0].id, "a") << c.name;
    }
}

// K is kept; S, A and B are the same video as K and as each other; C, matched with them only after,
// was judged against K as the case says. C joins when it matches more than half of the members,
// byte-identical copies counted once; matched with half of them or fewer it stays out, as in a chain.
TEST(GroupAssembler, ACopyMatchingMostMembersJoinsWithoutTheKeptOne) {
    struct Case {
        const char* name;
        std::vector<MatchDecision> ofC;
        bool twins; // S, A and B are byte-identical copies: with K, two videos
        std::vector<std::string> members;
        bool disagree;
        double cSeconds = 10; // C's stated length; K states 10 s, S, A and B 9.85 s
    };
    const MatchDecision cs = decision("c", "s", MatchKind::same, 0.95);
    const MatchDecision ca = decision("c", "a", MatchKind::same, 0.94);
    const MatchDecision cb = decision("c", "b", MatchKind::same, 0.93);
    const Case cases[] = {
        {"judged different from K", {cs, ca, cb, decision("c", "k", MatchKind::different, 0.9)}, false,
         {"k", "s", "a", "b", "c"}, true},
        {"never compared with K", {cs, ca, cb}, false, {"k", "s", "a", "b", "c"}, false},
        // C states 2.5 % less than K and 1 % less than the others: the pair was never compared.
        {"kept from K by the duration screen", {cs, ca, cb, decision("c", "k", MatchKind::different, 0)}, false,
         {"k", "s", "a", "b", "c"}, false, 9.75},
        {"probable with two of four", {cs, decision("c", "a", MatchKind::probable, 0.91)}, false, {"k", "s", "a", "b"}, false},
        {"one video of two, in three byte-identical copies", {cs, ca, cb}, true, {"k", "s", "a", "b"}, false},
    };
    for (const Case& c : cases) {
        std::vector<VideoAsset> assets = {AssetBuilder("k", "/v/k.mov").size(900).duration(10),
                                          AssetBuilder("s", "/v/s.mov").size(500).duration(9.85),
                                          AssetBuilder("a", "/v/a.mov").size(400).duration(9.85),
                                          AssetBuilder("b", "/v/b.mov").size(400).duration(9.85),
                                          AssetBuilder("c", "/v/c.mov").size(200).duration(c.cSeconds)};
        if (c.twins) {
            for (std::size_t i = 1; i < 4; ++i) assets[i].exactHash = "bytes";
        }
        std::vector<MatchDecision> decisions = {decision("k", "s", MatchKind::same, 0.99), decision("k", "a", MatchKind::same, 0.99),
                                                decision("k", "b", MatchKind::same, 0.99), decision("s", "a", MatchKind::same, 0.98),
                                                decision("s", "b", MatchKind::same, 0.98), decision("a", "b", MatchKind::same, 0.98)};
        decisions.insert(decisions.end(), c.ofC.begin(), c.ofC.end());
        const auto groups = GroupAssembler(KeeperPolicy::keepLargest()).groups(assets, decisions);
        ASSERT_EQ(groups.size(), 1u) << c.name;
        std::vector<std::string> members = memberIDs(groups)[0];
        std::vector<std::string> expected = c.members;
        std::sort(members.begin(), members.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(members, expected) << c.name;
        EXPECT_EQ(groups[0].suggestedKeepAssetID, "k") << c.name;
        EXPECT_EQ(groups[0].membersDisagree, c.disagree) << c.name;
    }
}

// C is the same video as B only, and B's group is kept by E when C's decisions come. Once the
// group has merged with A and D, through probable matches, D is kept (the largest of the copies
// same-video decisions join), and C, a probable match of D, joins after all.
TEST(GroupAssembler, ACopyTurnedAwayJoinsOnceTheKeptCopyIsOneItMatches) {
    const std::vector<VideoAsset> assets = {AssetBuilder("a", "/v/a.mov").size(500), AssetBuilder("b", "/v/b.mov").size(100),
                                            AssetBuilder("c", "/v/c.mov").size(200), AssetBuilder("d", "/v/d.mov").size(400),
                                            AssetBuilder("e", "/v/e.mov").size(300)};
    const std::vector<MatchDecision> decisions = {
        decision("b", "e", MatchKind::same, 0.983),     decision("b", "d", MatchKind::same, 0.955),
        decision("b", "c", MatchKind::same, 0.914),     decision("a", "d", MatchKind::probable, 0.999),
        decision("c", "d", MatchKind::probable, 0.916), decision("a", "e", MatchKind::probable, 0.904)};
    const auto groups = GroupAssembler(KeeperPolicy::keepLargest()).groups(assets, decisions);
    EXPECT_EQ(memberIDs(groups), (std::vector<std::vector<std::string>>{{"a", "d", "e", "c", "b"}}));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].suggestedKeepAssetID, "d");
}

TEST(GroupAssembler, GroupDecisionsStrongestFirstAndTiesByPath) {
    const std::vector<VideoAsset> assets = {AssetBuilder("x", "/v/x.mov").size(300),
                                            AssetBuilder("y", "/v/y.mov").size(100),
                                            AssetBuilder("z", "/v/z.mov").size(200)};
    // Two decisions for one pair: both listed, the exact one first.
    const auto pair =
        GroupAssembler(KeeperPolicy::keepLargest())
            .groups(assets, {decision("x", "y", MatchKind::probable, 0.95), decision("y", "x", MatchKind::exact, 1),
                             decision("x", "y", MatchKind::different, 0.2)});
    ASSERT_EQ(pair.size(), 1u);
    EXPECT_EQ(decisionIDs(pair[0]), (std::vector<std::string>{"y::x:exact", "x::y:probable"}));

    // X–Y and Z–Y are equally strong, X and Z never matched: X–Y (/v/x.mov before /v/z.mov) is applied
    // first, so Y goes with X and Z stays out, although Z is the larger partner.
    const auto tie =
        GroupAssembler(KeeperPolicy::keepLargest())
            .groups(assets, {decision("z", "y", MatchKind::same, 0.97), decision("x", "y", MatchKind::same, 0.97)});
    EXPECT_EQ(memberIDs(tie), (std::vector<std::vector<std::string>>{{"x", "y"}}));
}

TEST(GroupAssembler, DecisionsAboutUnknownAssets) {
    const std::vector<VideoAsset> assets = {AssetBuilder("a", "/v/a.mov").size(200),
                                            AssetBuilder("b", "/v/b.mov").size(100)};
    const GroupAssembler assembler(KeeperPolicy::keepLargest());
    // The missing "ghost" takes part in the member set but is not shown; one given asset is no group.
    EXPECT_TRUE(assembler.groups(assets, {decision("a", "ghost", MatchKind::exact, 1)}).empty());
    const auto groups = assembler.groups(
        assets, {decision("a", "ghost", MatchKind::exact, 1), decision("b", "a", MatchKind::same, 0.97)});
    EXPECT_EQ(memberIDs(groups), (std::vector<std::vector<std::string>>{{"a", "b"}}));
    EXPECT_EQ(decisionIDs(groups[0]), std::vector<std::string>{"b::a:same"});

    // A decision of an asset with itself is a one-member set, never a group, yet it lets the next
    // partner in without a representative test.
    EXPECT_TRUE(assembler.groups(assets, {decision("a", "a", MatchKind::exact, 1)}).empty());
    EXPECT_EQ(memberIDs(assembler.groups(
                  assets, {decision("b", "b", MatchKind::exact, 1), decision("a", "b", MatchKind::probable, 0.9)})),
              (std::vector<std::vector<std::string>>{{"a", "b"}}));
}

TEST(GroupAssembler, MembersLargestFirstThenByPath) {
    const std::vector<VideoAsset> assets = {AssetBuilder("1", "/v/c.mov").size(100),
                                            AssetBuilder("2", "/v/b.mov").size(500),
                                            AssetBuilder("3", "/v/a.mov").size(100)};
    const auto groups =
        GroupAssembler(KeeperPolicy::keepLargest())
            .groups(assets, {decision("1", "2", MatchKind::exact, 1), decision("2", "3", MatchKind::exact, 1)});
    EXPECT_EQ(memberIDs(groups), (std::vector<std::vector<std::string>>{{"2", "3", "1"}}));
}

TEST(GroupAssembler, GroupsOrderedByConfidenceThenRecoverableBytes) {
    const std::vector<VideoAsset> assets = {
        AssetBuilder("big-1", "/v/big-1.mov").size(9000), AssetBuilder("big-2", "/v/big-2.mov").size(9000),
        AssetBuilder("mid-1", "/v/mid-1.mov").size(500),  AssetBuilder("mid-2", "/v/mid-2.mov").size(500),
        AssetBuilder("low-1", "/v/low-1.mov").size(100),  AssetBuilder("low-2", "/v/low-2.mov").size(100)};
    const auto groups = GroupAssembler(KeeperPolicy::keepLargest())
                            .groups(assets, {decision("big-1", "big-2", MatchKind::probable, 0.93),
                                             decision("low-1", "low-2", MatchKind::same, 0.97),
                                             decision("mid-1", "mid-2", MatchKind::same, 0.97)});
    // Equal confidence: more recoverable bytes first; the far larger probable group comes last.
    EXPECT_EQ(memberIDs(groups),
              (std::vector<std::vector<std::string>>{{"mid-1", "mid-2"}, {"low-1", "low-2"}, {"big-1", "big-2"}}));
}

// The groups as the files show them: per group its representative, keeper and members by path,
// whether its members disagree, and its decisions by the paths they join, kind and confidence.
std::vector<std::string> byPath(const std::vector<MatchGroup>& groups) {
    std::vector<std::string> lines;
    for (const MatchGroup& group : groups) {
        std::map<std::string, std::string> pathOf;
        for (const VideoAsset& asset : group.assets) pathOf[asset.id] = asset.url.path();
        std::string line = pathOf[group.id] + " kept " + pathOf[group.suggestedKeepAssetID.value_or("")] + ":";
        for (const VideoAsset& asset : group.assets) line += " " + asset.url.path();
        line += group.membersDisagree ? " (disagree)" : "";
        for (const MatchDecision& d : group.decisions) {
            const auto ends = std::minmax(pathOf[d.leftAssetID], pathOf[d.rightAssetID]);
            line += " " + ends.first + "~" + ends.second + ":" + std::string(rawValue(d.kind)) + ":" + std::to_string(d.confidence);
        }
        lines.push_back(line);
    }
    return lines;
}

// Ties everywhere (equal sizes, equal dates, equal confidences), a copy that matches most members
// of a group but not its kept copy, and one that matches one member of two: the groups, their
// representatives, keepers and order do not depend on the order in which assets and decisions
// arrive, on which side of a pair a decision names first, or on which ids the files were given.
TEST(GroupAssembler, TheSameFilesGiveTheSameGroupsInAnyOrderAndWithAnyIDs) {
    std::vector<VideoAsset> assets;
    std::vector<MatchDecision> decisions;
    for (int g = 0; g < 6; ++g) {
        for (int m = 0; m < 4; ++m) {
            const std::string id = "g" + std::to_string(g) + "m" + std::to_string(m);
            assets.push_back(
                AssetBuilder(id, "/v/" + std::to_string(3 - m) + "/" + id + ".mov").size(1000).modified(50));
            if (m > 0)
                decisions.push_back(
                    decision("g" + std::to_string(g) + "m" + std::to_string(m - 1), id, MatchKind::same, 0.97));
        }
        decisions.push_back(
            decision("g" + std::to_string(g) + "m0", "g" + std::to_string(g) + "m3", MatchKind::same, 0.97));
    }
    // Y between X and Z, both equally strong: one of them stays out, the same one whatever the ids.
    for (const char* id : {"x", "y", "z"}) assets.push_back(AssetBuilder(id, std::string("/w/") + id + ".mov").size(700).modified(50));
    decisions.push_back(decision("x", "y", MatchKind::same, 0.96));
    decisions.push_back(decision("z", "y", MatchKind::same, 0.96));
    // K kept; C matches its three other copies, not K.
    for (const char* id : {"s", "a", "b", "c"}) assets.push_back(AssetBuilder(id, std::string("/u/") + id + ".mov").size(600).modified(50));
    assets.push_back(AssetBuilder("k", "/u/k.mov").size(900).modified(60));
    for (const auto& [left, right] : std::vector<std::pair<const char*, const char*>>{
             {"k", "s"}, {"k", "a"}, {"k", "b"}, {"s", "a"}, {"s", "b"}, {"a", "b"}, {"c", "s"}, {"c", "a"}, {"c", "b"}})
        decisions.push_back(decision(left, right, MatchKind::same, 0.95));
    decisions.push_back(decision("c", "k", MatchKind::different, 0.5));

    for (const auto& policy : {KeeperPolicy::smart(), KeeperPolicy::keepLargest(), KeeperPolicy::keepNewest()}) {
        const GroupAssembler assembler(policy);
        const auto reference = byPath(assembler.groups(assets, decisions));
        ASSERT_FALSE(reference.empty());
        std::mt19937 random(7);
        for (int round = 0; round < 40; ++round) {
            // Each file gets another file's id; decisions follow their files and may name them the
            // other way round.
            std::vector<std::string> ids;
            for (const VideoAsset& asset : assets) ids.push_back(asset.id);
            std::vector<std::string> given = ids;
            std::shuffle(given.begin(), given.end(), random);
            std::map<std::string, std::string> renamed;
            for (std::size_t i = 0; i < ids.size(); ++i) renamed[ids[i]] = given[i];
            auto shuffledAssets = assets;
            for (VideoAsset& asset : shuffledAssets) asset.id = renamed[asset.id];
            auto shuffledDecisions = decisions;
            for (MatchDecision& d : shuffledDecisions) {
                d.leftAssetID = renamed[d.leftAssetID];
                d.rightAssetID = renamed[d.rightAssetID];
                if (random() % 2) std::swap(d.leftAssetID, d.rightAssetID);
                d.id = d.leftAssetID + "::" + d.rightAssetID;
            }
            std::shuffle(shuffledAssets.begin(), shuffledAssets.end(), random);
            std::shuffle(shuffledDecisions.begin(), shuffledDecisions.end(), random);
            EXPECT_EQ(byPath(assembler.groups(shuffledAssets, shuffledDecisions)), reference) << "round " << round;
        }
    }
}

} // namespace
} // namespace veradon
