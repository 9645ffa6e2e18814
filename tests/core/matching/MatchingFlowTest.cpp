// Candidate generation, decisions and grouping together, as a scan's verification runs them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "support/MatchingFixtures.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/matching/MatchEngine.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

struct FlowResult {
    std::vector<MatchCandidate> candidates;
    std::vector<MatchGroup> groups;
};

FlowResult runFlow(const std::vector<VideoAsset>& assets, const KeeperPolicy& policy) {
    const MatchEngine engine;
    FlowResult result;
    result.candidates = engine.generateCandidates(assets);
    std::vector<MatchDecision> decisions;
    std::map<std::string, const VideoAsset*> byID;
    for (const auto& asset : assets) byID.emplace(asset.id, &asset);
    for (const auto& candidate : result.candidates)
        decisions.push_back(engine.decide(*byID.at(candidate.leftID), *byID.at(candidate.rightID)));
    result.groups = GroupAssembler(policy).groups(assets, decisions);
    return result;
}

std::vector<std::string> memberIDs(const MatchGroup& group) {
    std::vector<std::string> ids;
    for (const auto& asset : group.assets) ids.push_back(asset.id);
    return ids;
}

// A fast fingerprint whose sample i is a picture filled with fills[i].
VisualFingerprint fingerprintFromFills(const std::vector<std::uint8_t>& fills, double duration) {
    std::vector<FrameHash> frames;
    for (std::size_t i = 0; i < fills.size(); ++i)
        frames.push_back(test::grayFrame(double(i) / double(fills.size()), fills[i]));
    return test::fingerprintOf(std::move(frames), static_cast<std::int64_t>(fills.size()), duration);
}

std::vector<std::uint8_t> randomFills(std::mt19937& random) {
    std::uniform_int_distribution<int> fill(20, 230);
    std::vector<std::uint8_t> fills(24);
    for (auto& f : fills) f = static_cast<std::uint8_t>(fill(random));
    return fills;
}

// A re-encode: every picture within ±3 gray levels of the original.
std::vector<std::uint8_t> reencoded(std::vector<std::uint8_t> fills, std::mt19937& random) {
    std::uniform_int_distribution<int> delta(-3, 3);
    for (auto& f : fills) f = static_cast<std::uint8_t>(f + delta(random));
    return fills;
}

// Three byte-identical copies. The exact group's representative is /lib/a (equal sizes, smallest
// path), while the policies keep other copies; each policy still gets all three in one group.
TEST(MatchingFlow, IdenticalCopiesFormOneGroupUnderEveryPolicy) {
    std::vector<VideoAsset> copies = {test::AssetBuilder("copy-c", "/lib/c/copy.mov").size(5000).modified(300),
                                      test::AssetBuilder("copy-a", "/lib/a/copy.mov").size(5000).modified(100),
                                      test::AssetBuilder("copy-b", "/lib/b/deeper/copy.mov").size(5000).modified(200)};
    for (auto& copy : copies) {
        copy.exactHash = "identical-bytes";
        copy.metadata.duration = 42;
    }
    struct Case {
        const char* name;
        KeeperPolicy policy;
        std::string keeper;
    };
    const Case cases[] = {
        {"folder priority", KeeperPolicy::keepFolderPriority({"/lib/a"}), "copy-a"},
        {"smart (deepest folder)", KeeperPolicy::smart(), "copy-b"},
        {"exact only", KeeperPolicy::exactOnly(), "copy-b"},
        {"largest (then newest)", KeeperPolicy::keepLargest(), "copy-c"},
        {"newest", KeeperPolicy::keepNewest(), "copy-c"},
        {"highest resolution (then newest)", KeeperPolicy::keepHighestResolution(), "copy-c"},
    };
    for (const auto& c : cases) {
        const auto flow = runFlow(copies, c.policy);
        EXPECT_EQ(flow.candidates.size(), 2u) << c.name; // the star of the exact group
        ASSERT_EQ(flow.groups.size(), 1u) << c.name;
        EXPECT_EQ(flow.groups[0].assets.size(), 3u) << c.name;
        EXPECT_EQ(flow.groups[0].id, c.keeper) << c.name;
        EXPECT_EQ(flow.groups[0].suggestedKeepAssetID, c.keeper) << c.name;
    }
}

// Three re-encodes of one video, each complete (lengths within two frames): the cluster's
// representative is the shortest (X); Z was star-paired only with X, and the copy kept of {X, Y}
// is Y under both policies.
TEST(MatchingFlow, LookAlikesKeepAllMembersWhenTheKeeperIsNotTheClusterRepresentative) {
    std::vector<VideoAsset> assets = {test::makeAsset("x", 60.0, "/v/x.mov", 100),
                                      test::makeAsset("y", 60.04, "/v/y.mov", 300),
                                      test::makeAsset("z", 60.08, "/v/z.mov", 200)};
    const std::uint8_t fills[] = {100, 102, 104};
    for (std::size_t i = 0; i < assets.size(); ++i) {
        assets[i].fastFingerprint = test::uniformFingerprint(24, fills[i]);
        assets[i].metadata.contentModificationDate = Date(100.0 * double(i + 1)); // x oldest, z newest
    }
    struct Case {
        const char* name;
        KeeperPolicy policy;
        std::string keeper;
    };
    const Case cases[] = {
        {"largest", KeeperPolicy::keepLargest(), "y"},
        {"newest", KeeperPolicy::keepNewest(), "z"},
    };
    for (const auto& c : cases) {
        const auto flow = runFlow(assets, c.policy);
        ASSERT_EQ(flow.groups.size(), 1u) << c.name;
        EXPECT_EQ(memberIDs(flow.groups[0]), (std::vector<std::string>{"y", "z", "x"})) << c.name;
        EXPECT_EQ(flow.groups[0].id, c.keeper) << c.name;
        EXPECT_EQ(flow.groups[0].suggestedKeepAssetID, c.keeper) << c.name;
    }
}

// A small library: exact groups, look-alike clusters, an exact copy of a cluster member and
// strangers, with equal durations and equal sizes here and there.
std::vector<VideoAsset> mixedLibrary() {
    std::mt19937 random(11);
    std::vector<VideoAsset> assets;
    int next = 0;
    const auto add = [&](double duration, std::int64_t size, const std::string& folder) -> VideoAsset& {
        const std::string id = "asset-" + std::to_string(next++);
        assets.push_back(test::makeAsset(id, duration, "/lib/" + folder + "/" + id + ".mov", size));
        return assets.back();
    };
    for (int cluster = 0; cluster < 5; ++cluster) {
        const auto original = randomFills(random);
        for (int member = 0; member < 4; ++member) {
            auto& asset = add(100.0 + cluster * 0.5 + member * 0.1, 1000 + (member % 2) * 500, "clips");
            asset.fastFingerprint =
                fingerprintFromFills(member == 0 ? original : reencoded(original, random), asset.metadata.duration);
            if (cluster == 0 && member == 1) {
                asset.exactHash = "cluster-copy";
                auto copy = asset;
                copy.id = "asset-" + std::to_string(next++);
                copy.url = FileURL("/lib/backup/" + copy.id + ".mov");
                // Kept out of screening as a redundant copy; verification reads its frames.
                copy.verificationFingerprint = copy.fastFingerprint;
                copy.fastFingerprint = VisualFingerprint::empty(copy.metadata.duration);
                assets.push_back(copy);
            }
        }
    }
    for (int group = 0; group < 4; ++group) {
        for (int member = 0; member < 3; ++member)
            add(30.0 + group, 7000, "exact-" + std::to_string(member)).exactHash = "bytes-" + std::to_string(group);
    }
    for (int stranger = 0; stranger < 12; ++stranger) {
        auto& asset = add(100.0 + stranger * 0.2, 1000, "other");
        asset.fastFingerprint = fingerprintFromFills(randomFills(random), asset.metadata.duration);
    }
    return assets;
}

TEST(MatchingFlow, ShuffledInputGivesTheSameCandidatesAndGroups) {
    const auto library = mixedLibrary();
    for (const auto& policy : {KeeperPolicy::smart(), KeeperPolicy::keepNewest(), KeeperPolicy::keepLargest()}) {
        const auto reference = runFlow(library, policy);
        std::map<std::string, std::string> referenceCandidates;
        for (const auto& c : reference.candidates) referenceCandidates[c.id()] = c.reason;
        ASSERT_EQ(reference.groups.size(), 9u); // 5 clusters (one with a byte-identical copy), 4 exact groups
        const auto withCopy = std::find_if(reference.groups.begin(), reference.groups.end(), [](const MatchGroup& g) {
            const auto ids = memberIDs(g);
            return std::find(ids.begin(), ids.end(), "asset-2") != ids.end();
        });
        ASSERT_NE(withCopy, reference.groups.end());
        EXPECT_EQ(withCopy->assets.size(), 5u); // four look-alikes and the copy of one of them

        std::mt19937 random(3);
        for (int round = 0; round < 10; ++round) {
            auto shuffled = library;
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            const auto flow = runFlow(shuffled, policy);
            std::map<std::string, std::string> candidates;
            for (const auto& c : flow.candidates) candidates[c.id()] = c.reason;
            EXPECT_EQ(candidates, referenceCandidates);
            EXPECT_EQ(flow.groups, reference.groups);
        }
    }
}

// Many videos of near durations, so every duration window is crowded; only the planted sets of
// look-alikes and copies give candidates, each set all its inner pairs and nothing across.
TEST(MatchingFlow, CandidatesStayInsideClusters) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> durations(60.0, 160.0);
    std::vector<VideoAsset> assets;
    std::map<std::string, int> setOf;
    int next = 0;
    const auto add = [&](double duration, int set) -> VideoAsset& {
        const std::string id = "asset-" + std::to_string(next++);
        assets.push_back(test::makeAsset(id, duration, "/lib/" + id + ".mov", 1000 + next));
        setOf[id] = set;
        return assets.back();
    };
    int sets = 0;
    for (int i = 0; i < 40; ++i, ++sets) { // look-alike triples
        const double duration = durations(random);
        const auto original = randomFills(random);
        for (int m = 0; m < 3; ++m) {
            auto& asset = add(duration + m * 0.2, sets);
            asset.fastFingerprint =
                fingerprintFromFills(m == 0 ? original : reencoded(original, random), asset.metadata.duration);
        }
    }
    for (int i = 0; i < 10; ++i, ++sets) { // exact triples
        const double duration = durations(random);
        for (int m = 0; m < 3; ++m) add(duration, sets).exactHash = "bytes-" + std::to_string(i);
    }
    for (int i = 0; i < 1500; ++i) { // unrelated videos, each its own set
        auto& asset = add(durations(random), sets++);
        asset.fastFingerprint = fingerprintFromFills(randomFills(random), asset.metadata.duration);
    }
    const auto candidates = MatchEngine().generateCandidates(assets);
    for (const auto& c : candidates) EXPECT_EQ(setOf[c.leftID], setOf[c.rightID]) << c.id();
    // Three inner pairs per look-alike triple, the two star pairs per exact triple.
    EXPECT_EQ(candidates.size(), 40u * 3u + 10u * 2u);
}

} // namespace
} // namespace veradon
