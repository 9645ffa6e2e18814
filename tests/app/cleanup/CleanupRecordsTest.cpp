/*
 * Checks the small value types behind video cleanup: how a quality score is built, ranked,
 * compared and stored as JSON, when a folder may be moved whole, when a plan is safe, and how sort
 * and mode names convert to and from text. The tests share no state. Several walk a table of cases
 * and stream the row's label, so a failure names the row that broke.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cleanup/CleanupPlan.hpp"
#include "app/cleanup/CleanupResultMode.hpp"
#include "app/cleanup/CleanupSort.hpp"
#include "app/cleanup/FolderCleanupCandidate.hpp"
#include "app/cleanup/QualityScore.hpp"
#include "support/VideoAssetFixtures.hpp"

using namespace veradon;
using veradon::test::AssetBuilder;

// "MPEG-4 AVC" must rank 4 although it also contains "mpeg", the text that "mpeg4" and
// "mpeg2video" share at rank 2, so the AVC test has to win first. An empty or unrecognised label
// falls back to 1, the same rank as "av1".
TEST(QualityScore, CodecRankTestsTheLowerCasedLabelInOrder) {
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"ProRes 422", 6}, {"ap4h", 6},       {"HEVC", 5},     {"hvc1", 5}, {"avc1", 4}, {"h264", 4},
        {"MPEG-4 AVC", 4}, {"vp9", 3},        {"mpeg2video", 2}, {"mpeg4", 2}, {"av1", 1}, {"", 1},
        {"Unknown", 1},    {"PRORES", 6},
    };
    for (const auto& [label, rank] : cases) EXPECT_EQ(QualityScore::codecRankOf(label), rank) << label;
}

TEST(QualityScore, ComparesFieldByFieldInDeclarationOrder) {
    // The positions are pixels, bitrate, codec rank, frame rate, file size and date. A new or
    // moved field shifts every initialiser in this test.
    const QualityScore base{1000, 5e6, 4, 30, 100, 50};
    struct Case {
        std::string name;
        QualityScore better;
    };
    // Each row raises one field of `base` while lowering every later field: the raised field decides.
    const std::vector<Case> cases = {
        {"pixels", {1001, 0, 1, 0, 0, 0}},
        {"bitrate", {1000, 5e6 + 1, 1, 0, 0, 0}},
        {"codec", {1000, 5e6, 5, 0, 0, 0}},
        {"frame rate", {1000, 5e6, 4, 30.5, 0, 0}},
        {"file size", {1000, 5e6, 4, 30, 101, 0}},
        {"date", {1000, 5e6, 4, 30, 100, 51}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(base < c.better) << c.name;
        EXPECT_TRUE(c.better > base) << c.name;
        EXPECT_FALSE(c.better < base) << c.name;
        EXPECT_TRUE(base <= c.better && c.better >= base) << c.name;
    }
    // Equal scores must not be less than each other in either direction, which sorting relies on
    // for a strict weak order.
    const QualityScore same = base;
    EXPECT_FALSE(base < same);
    EXPECT_FALSE(same < base);
    EXPECT_TRUE(base <= same && base >= same);
}

TEST(QualityScore, BestIsTheMaximum) {
    EXPECT_FALSE(QualityScore::best({}).has_value());
    const QualityScore a{10, 0, 1, 0, 0, 0};
    const QualityScore b{20, 0, 1, 0, 0, 0};
    // The repeated lower score on both sides of b shows that position does not decide the result.
    const std::vector<QualityScore> scores = {a, b, a};
    const auto best = QualityScore::best(scores);
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(*best, b);
    const std::vector<QualityScore> one = {a};
    EXPECT_EQ(QualityScore::best(one), a);
}

TEST(QualityScore, ScoreOfAnAsset) {
    // No bitrate and no date are set, so both score 0. The rest gives 1920 * 1080 = 2073600
    // pixels, codec rank 4 for "h264", 25 frames per second and 7 bytes.
    const QualityScore bare = QualityScore::score(AssetBuilder("a", "/m/a.mov").resolution(1920, 1080).size(7).frameRate(25).codec("h264"));
    EXPECT_EQ(bare, (QualityScore{1920 * 1080, 0, 4, 25, 7, 0}));
    // Only a creation date: it is taken, as seconds since 1970.
    EXPECT_DOUBLE_EQ(QualityScore::score(AssetBuilder("b", "/m/b.mov").created(10)).modifiedAt, 10 + 978307200.0);
    // The modification date wins over the creation date.
    EXPECT_DOUBLE_EQ(QualityScore::score(AssetBuilder("c", "/m/c.mov").created(10).modified(20)).modifiedAt, 20 + 978307200.0);
    EXPECT_DOUBLE_EQ(QualityScore::score(AssetBuilder("d", "/m/d.mov").bitrate(2.5e6)).bitrate, 2.5e6);
}

TEST(QualityScore, JsonRoundTripRequiresEveryKey) {
    const QualityScore score{2073600, 2.5e6, 5, 29.97, 123456789, 1.7e9};
    const Json encoded = score;
    EXPECT_EQ(encoded.get<QualityScore>(), score);
    for (const char* key : {"pixels", "bitrate", "codecRank", "frameRate", "fileSize", "modifiedAt"}) {
        // Each pass starts from a fresh copy, so exactly one key is absent when the decode throws.
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(missing.get<QualityScore>(), json::JsonError) << key;
    }
    Json fractional = encoded;
    // The pixel count is an integer, and a fraction is rejected instead of being cut down to 1.
    fractional["pixels"] = 1.5;
    EXPECT_THROW(fractional.get<QualityScore>(), json::JsonError);
}

TEST(FolderCleanupCandidate, WholeFolderRules) {
    struct Case {
        std::string name;
        std::int64_t known, selected;
        bool isRoot, insideRoot;
        bool allSelected, canTrash;
    };
    // Moving a folder whole needs every known video selected and a place inside a root without
    // being one. Zero of zero does not count as all selected, so a folder with no known videos
    // stays put.
    const std::vector<Case> cases = {
        {"no known videos", 0, 0, false, true, false, false},
        {"some selected", 3, 2, false, true, false, false},
        {"all selected inside a root", 2, 2, false, true, true, true},
        {"all selected, a scan root", 2, 2, true, false, true, false},
        {"all selected, outside every root", 2, 2, false, false, true, false},
    };
    for (const Case& c : cases) {
        FolderCleanupCandidate candidate;
        candidate.folderPath = "/Volumes/Media/Trips";
        candidate.knownVideoCount = c.known;
        candidate.selectedKnownVideoCount = c.selected;
        candidate.isAuthorizedRoot = c.isRoot;
        candidate.isInsideAuthorizedRoot = c.insideRoot;
        EXPECT_EQ(candidate.hasAllKnownVideosSelected(), c.allSelected) << c.name;
        EXPECT_EQ(candidate.canTrashWholeFolder(), c.canTrash) << c.name;
        EXPECT_EQ(candidate.displayName(), "Trips");
    }
}

TEST(CleanupPlan, SafetyAndTotals) {
    const CleanupPlan empty;
    EXPECT_TRUE(empty.isSafeToMove());
    EXPECT_EQ(empty.totalItemCount(), 0);
    CleanupPlan plan;
    // Two files and one folder count as three items; the videos inside the folder are not added to
    // the total.
    plan.assetIDs = {"a", "b"};
    plan.folderPaths = {"/x"};
    EXPECT_EQ(plan.totalItemCount(), 3);
    plan.groupsWithoutRemainingCopies = {"g"};
    EXPECT_FALSE(plan.isSafeToMove());
}

TEST(CleanupVocabulary, SortAndModeTexts) {
    // A new sort must raise this count; the loop below then covers its raw value and title.
    EXPECT_EQ(cleanup_sort::allCases.size(), 7u);
    for (const CleanupSort sort : cleanup_sort::allCases) {
        EXPECT_EQ(cleanup_sort::fromRawValue(cleanup_sort::rawValue(sort)), sort);
        EXPECT_FALSE(cleanup_sort::title(sort).empty());
    }
    EXPECT_EQ(cleanup_sort::rawValue(CleanupSort::recoverableSpace), "recoverableSpace");
    EXPECT_EQ(cleanup_sort::title(CleanupSort::quality), "Best quality");
    EXPECT_EQ(cleanup_sort::systemImage(CleanupSort::bundle), "shippingbox");
    EXPECT_FALSE(cleanup_sort::fromRawValue("Folder").has_value());

    // Raw values match case exactly: modes are spelled with a capital, as in "Bundles", while
    // "Folder" above is no sort.
    EXPECT_EQ(cleanup_result_mode::fromRawValue("Bundles"), CleanupResultMode::bundles);
    EXPECT_FALSE(cleanup_result_mode::fromRawValue("bundles").has_value());
    EXPECT_EQ(cleanup_result_mode::title(CleanupResultMode::folders), "Folders");
}
