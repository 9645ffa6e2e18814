#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/cleanup/CleanupResultsProjection.hpp"
#include "app/cleanup/CleanupResultsProjectionRequestKey.hpp"
#include "support/VideoAssetFixtures.hpp"

using namespace veradon;
using veradon::test::AssetBuilder;
using veradon::test::decision;
using IDs = std::set<std::string>;

namespace {

std::vector<std::string> groupIDs(const CleanupResultsProjection& p) {
    std::vector<std::string> out;
    for (const MatchGroup& g : p.groups) out.push_back(g.id);
    return out;
}

std::vector<std::string> bundleIDs(const CleanupResultsProjection& p) {
    std::vector<std::string> out;
    for (const BundleSummary& b : p.bundleSummaries) out.push_back(b.id());
    return out;
}

std::vector<std::string> folderIDs(const CleanupResultsProjection& p) {
    std::vector<std::string> out;
    for (const FolderCleanupCandidate& f : p.folderCandidates) out.push_back(f.folderPath);
    return out;
}

BundleSummary summaryOf(const std::vector<VideoAsset>& assets, std::int64_t selected) {
    return BundleSummary{*assets.front().bundleContext, assets, selected, 0};
}

// A small result: a holiday group, a work group with a bundle copy and a tagged copy, two bundles
// and two folder candidates.
CleanupResultsProjectionInput sampleInput() {
    const VideoAsset cafe = AssetBuilder("cafe", "/lib/trips/Caf\xC3\xA9 Night.mov").size(100);
    const VideoAsset cafeCopy = AssetBuilder("cafe2", "/lib/copies/night copy.mov").size(60);
    const VideoAsset work = AssetBuilder("work", "/lib/work/meeting.mov").size(10);
    const VideoAsset workBundle = AssetBuilder("workB", "/lib/Work.imovielibrary/m.mov").inBundle().size(7);
    const VideoAsset workTagged = AssetBuilder("workT", "/lib/work/old/meeting.mov").tag("Urgent").size(5);
    const VideoAsset photo = AssetBuilder("photo", "/pics/P.photoslibrary/x.mov").inBundle().size(3);

    CleanupResultsProjectionInput input;
    input.groups = {
        MatchGroup{"holiday", {cafe, cafeCopy}, {decision("cafe", "cafe2", MatchKind::exact, 1.0)}, std::string("cafe")},
        MatchGroup{"work", {work, workBundle, workTagged},
                   {decision("work", "workB", MatchKind::same, 0.9), decision("work", "workT", MatchKind::same, 0.8)}, std::string("work")},
    };
    input.folderCandidates = {
        FolderCleanupCandidate{"/lib/copies", {"cafe2"}, 1, 1, 60, false, true},
        FolderCleanupCandidate{"/lib/work/old", {"workT"}, 1, 1, 5, false, true},
        FolderCleanupCandidate{"/lib", {"cafe2"}, 5, 1, 60, true, false},
    };
    input.bundleSummaries = {summaryOf({photo}, 0), summaryOf({workBundle}, 0)};
    return input;
}

CleanupResultsProjection built(const CleanupResultsProjectionInput& input) {
    auto projection = CleanupResultsProjection::build(input);
    EXPECT_TRUE(projection.has_value());
    return projection.value_or(CleanupResultsProjection::empty());
}

} // namespace

TEST(CleanupResultsProjection, EmptyPlaceholderAndEmptyBuild) {
    EXPECT_FALSE(CleanupResultsProjection::empty().isReady);
    const CleanupResultsProjection p = built(CleanupResultsProjectionInput{});
    EXPECT_TRUE(p.isReady);
    EXPECT_TRUE(p.groups.empty() && p.folderCandidates.empty() && p.bundleSummaries.empty());
    EXPECT_EQ(p.bundleSoftwareList, "");
    EXPECT_EQ(p.visibleVideoCount, 0);
}

TEST(CleanupResultsProjection, WholeResultWithoutFilters) {
    CleanupResultsProjectionInput input = sampleInput();
    input.sort = CleanupSort::recoverableSpace;
    input.selectedAssetIDs = {"cafe2", "workT"};
    input.selectedFolderPaths = {"/lib/copies"};
    const CleanupResultsProjection p = built(input);
    EXPECT_EQ(groupIDs(p), (std::vector<std::string>{"holiday", "work"}));
    EXPECT_EQ(p.visibleGroupIDs, (IDs{"holiday", "work"}));
    EXPECT_EQ(p.visibleVideoCount, 5);              // keepers included
    EXPECT_EQ(p.visibleRecoverableBytes, 60 + 7 + 5); // keepers left out
    EXPECT_EQ(p.selectedAssetCountByGroupID.at("holiday"), 1);
    EXPECT_EQ(p.selectedAssetCountByGroupID.at("work"), 1);
    ASSERT_EQ(p.assetsByGroupID.at("work").size(), 3u);
    EXPECT_EQ(p.assetsByGroupID.at("work").front().id, "work"); // largest first
    EXPECT_EQ(folderIDs(p), (std::vector<std::string>{"/lib", "/lib/copies", "/lib/work/old"})); // equal bytes: by path
    EXPECT_EQ(p.trashableFolderCount, 2);
    EXPECT_EQ(p.unselectedTrashableFolderCount, 1);
    EXPECT_EQ(p.bundleSoftwareList, "Photos, iMovie");
}

TEST(CleanupResultsProjection, SearchIgnoresCaseAccentsAndSurroundingBlanks) {
    struct Case {
        std::string query;
        std::vector<std::string> groups, folders, bundles;
    };
    const std::vector<Case> cases = {
        {" \n\t ", {"holiday", "work"}, {"/lib", "/lib/copies", "/lib/work/old"}, {"/lib/Work.imovielibrary", "/pics/P.photoslibrary"}},
        {"CAFE", {"holiday"}, {}, {}},                                   // file name, accent- and case-insensitive
        {"  night  ", {"holiday"}, {}, {}},                             // trimmed
        {"copies", {"holiday"}, {"/lib/copies"}, {}},                   // folder path
        {"Copies/NIGHT", {"holiday"}, {}, {}},                          // folder and name together
        {"/lib/trips/Caf\xC3\xA9 Night.mov", {"holiday"}, {}, {}},      // a pasted full path
        {"urgent", {"work"}, {}, {}},                                   // Finder tag name
        {"imovie", {"work"}, {}, {"/lib/Work.imovielibrary"}},          // bundle name
        {"pics", {}, {}, {"/pics/P.photoslibrary"}},                    // bundle root path
        {"nothing like it", {}, {}, {}},
    };
    for (const Case& c : cases) {
        CleanupResultsProjectionInput input = sampleInput();
        input.query = c.query;
        const CleanupResultsProjection p = built(input);
        EXPECT_EQ(groupIDs(p), c.groups) << "query: " << c.query;
        EXPECT_EQ(folderIDs(p), c.folders) << "query: " << c.query;
        EXPECT_EQ(bundleIDs(p), c.bundles) << "query: " << c.query;
        // A shown group lists every copy, matching or not; hidden bundles keep their copies.
        for (const MatchGroup& group : p.groups) EXPECT_EQ(p.assetsByGroupID.at(group.id).size(), group.assets.size());
        EXPECT_EQ(p.assetsByBundleID.size(), 2u) << "query: " << c.query;
        EXPECT_EQ(p.bundleSoftwareList, "Photos, iMovie");
    }
}

TEST(CleanupResultsProjection, SelectedOnly) {
    CleanupResultsProjectionInput input = sampleInput();
    input.selectedOnly = true;
    input.selectedFolderPaths = {"/lib/copies"};
    // An empty plan: no group and no bundle; a selected folder is still shown.
    CleanupResultsProjection p = built(input);
    EXPECT_TRUE(p.groups.empty());
    EXPECT_TRUE(p.bundleSummaries.empty());
    EXPECT_EQ(folderIDs(p), std::vector<std::string>{"/lib/copies"});
    EXPECT_EQ(p.assetsByBundleID.size(), 2u);

    // A copy moved through a selected folder shows its group and bundle without being selected itself.
    input.affectedAssetIDs = {"workB"};
    input.selectedAssetIDs = {"cafe"};
    p = built(input);
    EXPECT_EQ(groupIDs(p), std::vector<std::string>{"work"});
    EXPECT_EQ(bundleIDs(p), std::vector<std::string>{"/lib/Work.imovielibrary"});
    EXPECT_EQ(p.selectedAssetCountByGroupID.at("work"), 0); // counts the selection, not the plan
    EXPECT_EQ(p.visibleVideoCount, 3);
    // A folder candidate whose counted videos the plan moves is shown too.
    input.affectedAssetIDs = {"workT"};
    p = built(input);
    EXPECT_EQ(folderIDs(p), (std::vector<std::string>{"/lib/copies", "/lib/work/old"}));
}

TEST(CleanupResultsProjection, CancellationAtEveryCheckpointReturnsNothing) {
    const CleanupResultsProjectionInput input = sampleInput();
    // Count the checkpoints of a full build: seven places, two of them once per shown group or input
    // bundle (the sample has too few groups for the checks inside the group filter).
    int checks = 0;
    ASSERT_TRUE(CleanupResultsProjection::build(input, [&] { return ++checks, false; }).has_value());
    EXPECT_EQ(checks, 5 + 2 + 2);
    for (int cancelAt = 1; cancelAt <= checks; ++cancelAt) {
        int calls = 0;
        const auto result = CleanupResultsProjection::build(input, [&] { return ++calls >= cancelAt; });
        EXPECT_FALSE(result.has_value()) << "cancelled at checkpoint " << cancelAt;
        EXPECT_EQ(calls, cancelAt) << "the build stops at the first cancelled checkpoint";
    }

    // A long group list is also checked while it is filtered (every 256 groups) and while it is
    // ordered (every 256 keys and every 4,096 comparisons); a build cancelled at any check stops there.
    CleanupResultsProjectionInput large = input;
    while (large.groups.size() < 600) large.groups.push_back(input.groups.front());
    int largeChecks = 0;
    ASSERT_TRUE(CleanupResultsProjection::build(large, [&] { return ++largeChecks, false; }).has_value());
    const int addedGroups = static_cast<int>(large.groups.size() - input.groups.size());
    EXPECT_GE(largeChecks, checks + addedGroups + 2 + 2);
    for (int cancelAt = 1; cancelAt <= largeChecks; cancelAt += cancelAt < 12 ? 1 : 97) {
        int calls = 0;
        EXPECT_FALSE(CleanupResultsProjection::build(large, [&] { return ++calls >= cancelAt; }).has_value()) << cancelAt;
        EXPECT_EQ(calls, cancelAt);
    }

    std::stop_source source;
    EXPECT_TRUE(CleanupResultsProjection::build(input, source.get_token()).has_value());
    source.request_stop();
    EXPECT_FALSE(CleanupResultsProjection::build(input, source.get_token()).has_value());
}

TEST(CleanupResultsProjection, RequestKeyIdentity) {
    const CleanupResultsProjectionRequestKey a{3, "cafe", CleanupSort::quality, true};
    CleanupResultsProjectionRequestKey b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CleanupResultsProjectionRequestKey>{}(a), std::hash<CleanupResultsProjectionRequestKey>{}(b));
    std::unordered_set<CleanupResultsProjectionRequestKey> keys = {a};
    for (auto change : std::vector<std::function<void(CleanupResultsProjectionRequestKey&)>>{
             [](auto& k) { k.revision = 4; }, [](auto& k) { k.query = "caf"; }, [](auto& k) { k.sort = CleanupSort::folder; },
             [](auto& k) { k.selectedOnly = false; }}) {
        b = a;
        change(b);
        EXPECT_NE(a, b);
        EXPECT_FALSE(keys.contains(b));
    }
}
