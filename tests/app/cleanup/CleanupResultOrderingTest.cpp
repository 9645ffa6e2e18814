/*
 * Checks the order in which groups, copies, folder candidates and bundle summaries are listed
 * under each cleanup sort. Most orderings read a Context built beforehand from the match groups,
 * which maps asset ids to assets and to their best confidence. The tests build small groups, sort
 * them and compare only the resulting ids. Ties matter as much as the main key, so many inputs
 * differ in a single property or arrive in the opposite order to the expected one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cleanup/CleanupResultOrdering.hpp"
#include "support/VideoAssetFixtures.hpp"

using namespace veradon;
using veradon::test::AssetBuilder;
using veradon::test::decision;

namespace {

// Reduces a sorted list to one string per item so that orders compare as plain vectors. The
// branches are chosen at compile time and the others are discarded, so an item type needs only the
// member its own branch reads: a path, an id() method or an id field.
template <typename T>
std::vector<std::string> idsOf(const std::vector<T>& items) {
    std::vector<std::string> out;
    for (const T& item : items) {
        if constexpr (std::is_same_v<T, FolderCleanupCandidate>) {
            out.push_back(item.folderPath);
        } else if constexpr (std::is_same_v<T, BundleSummary>) {
            out.push_back(item.id());
        } else {
            out.push_back(item.id);
        }
    }
    return out;
}

// Without the optional arguments a group has no decisions and no suggested keeper, so its copies
// have no confidence to sort by.
MatchGroup group(std::string id, std::vector<VideoAsset> assets, std::vector<MatchDecision> decisions = {},
                 std::optional<std::string> keeper = std::nullopt) {
    return MatchGroup{std::move(id), std::move(assets), std::move(decisions), std::move(keeper)};
}

} // namespace

TEST(CleanupResultOrdering, EmptyAndSingleLists) {
    // A context over no groups is valid and simply knows no asset.
    const CleanupResultOrdering::Context context(std::vector<MatchGroup>{});
    for (const CleanupSort sort : cleanup_sort::allCases) {
        EXPECT_TRUE(CleanupResultOrdering::groups({}, sort).empty());
        EXPECT_TRUE(CleanupResultOrdering::folders({}, context, sort).empty());
        const std::vector<MatchGroup> one = {group("g", {AssetBuilder("a", "/m/a.mov")})};
        EXPECT_EQ(CleanupResultOrdering::groups(one, sort), one);
    }
}

// Asset "a" occurs in three decisions, at 0.7, 0.95 and 0.2, and keeps 0.95. In the winning
// decision it is the second id, so both ends of a decision count. "lonely" is in no decision and
// gets no entry at all, so callers must allow for a missing key. Where two groups carry the same
// id, the asset from the earlier group stays.
TEST(CleanupResultOrdering, ContextKeepsTheHighestConfidenceAndTheFirstAsset) {
    const std::vector<MatchGroup> groups = {
        group("g1", {AssetBuilder("a", "/first/a.mov"), AssetBuilder("b", "/m/b.mov")}, {decision("a", "b", MatchKind::same, 0.7)}),
        group("g2", {AssetBuilder("a", "/second/a.mov"), AssetBuilder("c", "/m/c.mov"), AssetBuilder("lonely", "/m/l.mov")},
              {decision("c", "a", MatchKind::exact, 0.95), decision("a", "c", MatchKind::probable, 0.2)}),
    };
    const CleanupResultOrdering::Context context(groups);
    EXPECT_DOUBLE_EQ(context.confidenceByAssetID.at("a"), 0.95);
    EXPECT_DOUBLE_EQ(context.confidenceByAssetID.at("b"), 0.7);
    EXPECT_FALSE(context.confidenceByAssetID.contains("lonely"));
    EXPECT_EQ(context.assetsByID.at("a").url.path(), "/first/a.mov");
    // The distinct ids are a, b, c and lonely; the second "a" adds nothing.
    EXPECT_EQ(context.assetsByID.size(), 4u);
}

TEST(CleanupResultOrdering, CopiesOfAGroupPerSortOrder) {
    // The values pull in different directions: file10 has the highest bitrate and size, file2 the
    // most pixels, and bundled the most tags. That way a sort reading the wrong key tends to give
    // a visibly different order.
    const std::vector<VideoAsset> assets = {
        AssetBuilder("file10", "/m/b/file 10.mov").resolution(1920, 1080).bitrate(5e6).size(30),
        AssetBuilder("file2", "/m/a/file 2.mov").resolution(3840, 2160).bitrate(1e6).size(10).tag("x"),
        AssetBuilder("bundled", "/m/Lib.photoslibrary/c.mov").inBundle().size(20).bitrate(2e6).tag("x").tag("y"),
    };
    const MatchGroup g = group("g", assets, {decision("file10", "file2", MatchKind::same, 0.8), decision("file10", "bundled", MatchKind::probable, 0.9)});
    const CleanupResultOrdering::Context context(std::vector<MatchGroup>{g});
    const std::vector<std::pair<CleanupSort, std::vector<std::string>>> expected = {
        {CleanupSort::folder, {"file2", "file10", "bundled"}}, // "/m/a" < "/m/b" < "/m/Lib...": case-insensitive
        {CleanupSort::quality, {"file2", "file10", "bundled"}},
        {CleanupSort::bitrate, {"file10", "bundled", "file2"}},
        {CleanupSort::recoverableSpace, {"file10", "bundled", "file2"}},
        {CleanupSort::confidence, {"bundled", "file10", "file2"}}, // 0.9 and 0.9 (then "c.mov" before "file 10"), 0.8
        {CleanupSort::tags, {"bundled", "file2", "file10"}},
        {CleanupSort::bundle, {"bundled", "file2", "file10"}}, // then display names: "file 2" before "file 10"
    };
    // The copies come back as a new sorted list, so one group serves every row of the table.
    for (const auto& [sort, order] : expected) {
        EXPECT_EQ(idsOf(CleanupResultOrdering::assets(g, context, sort)), order) << cleanup_sort::rawValue(sort);
    }
}

// "Best quality" ends on the date, where a date later than now counts as none.
TEST(CleanupResultOrdering, QualityRanksADateLaterThanNowAsNoDate) {
    // Counted from the current time, so the date is still ahead whenever the test runs.
    const double aYearAhead = Date::now().secondsSince2001() + 365.0 * 86400;
    // Both copies tie on size and every earlier quality field, leaving the date to decide. The
    // copy with the future date is listed first and has the larger raw value, so neither input
    // order nor a plain date comparison would give the expected result.
    const std::vector<VideoAsset> assets = {
        AssetBuilder("future", "/m/a/clip.mov").size(5).modified(aYearAhead),
        AssetBuilder("dated", "/m/b/clip.mov").size(5).modified(Date::fromIso8601("2021-06-01T12:00:00Z")->secondsSince2001()),
    };
    const MatchGroup g = group("g", assets, {decision("future", "dated", MatchKind::exact)});
    const CleanupResultOrdering::Context context(std::vector<MatchGroup>{g});
    EXPECT_EQ(idsOf(CleanupResultOrdering::assets(g, context, CleanupSort::quality)), (std::vector<std::string>{"dated", "future"}));
}

// "file 2" comes before "file 10" because digits compare as numbers, and "alpha" comes before
// "Beta" because case is ignored. A group without assets sorts first. Sorting by group id would
// put g10 ahead of g2, so the ids cannot produce this order by accident.
TEST(CleanupResultOrdering, NumbersInNamesCompareByValue) {
    const std::vector<MatchGroup> groups = {
        group("g10", {AssetBuilder("a", "/m/file 10/a.mov")}),
        group("g2", {AssetBuilder("b", "/m/file 2/b.mov")}),
        group("gB", {AssetBuilder("c", "/m/Beta/c.mov")}),
        group("ga", {AssetBuilder("d", "/m/alpha/d.mov")}),
        group("empty", {}),
    };
    EXPECT_EQ(idsOf(CleanupResultOrdering::groups(groups, CleanupSort::folder)),
              (std::vector<std::string>{"empty", "ga", "gB", "g2", "g10"}));
}

TEST(CleanupResultOrdering, EqualCopiesKeepTheirOrderExceptUnderFolder) {
    // The copies share name and size and differ only in id and folder. Folder order sees "/m/a"
    // before "/m/z" and swaps them; the other sorts find a tie and must be stable, keeping
    // "second" in front.
    const std::vector<VideoAsset> assets = {AssetBuilder("second", "/m/z/clip.mov").size(5), AssetBuilder("first", "/m/a/clip.mov").size(5)};
    const MatchGroup g = group("g", assets);
    const CleanupResultOrdering::Context context(std::vector<MatchGroup>{g});
    for (const CleanupSort sort : cleanup_sort::allCases) {
        const auto order = idsOf(CleanupResultOrdering::assets(g, context, sort));
        const std::vector<std::string> expected =
            sort == CleanupSort::folder ? std::vector<std::string>{"first", "second"} : std::vector<std::string>{"second", "first"};
        EXPECT_EQ(order, expected) << cleanup_sort::rawValue(sort);
    }
}

TEST(CleanupResultOrdering, GroupTieBreaks) {
    // Equal recoverable bytes: higher confidence first, then the group id.
    const std::vector<MatchGroup> groups = {
        group("g-b", {AssetBuilder("b1", "/m/b1.mov").size(10), AssetBuilder("b2", "/m/b2.mov").size(5)}, {decision("b1", "b2", MatchKind::same, 0.5)}),
        group("g-a", {AssetBuilder("a1", "/m/a1.mov").size(10), AssetBuilder("a2", "/m/a2.mov").size(5)}, {decision("a1", "a2", MatchKind::same, 0.5)}),
        group("g-c", {AssetBuilder("c1", "/m/c1.mov").size(10), AssetBuilder("c2", "/m/c2.mov").size(5)}, {decision("c1", "c2", MatchKind::exact, 1.0)}),
        group("g-big", {AssetBuilder("d1", "/m/d1.mov").size(10), AssetBuilder("d2", "/m/d2.mov").size(9)}),
    };
    // g-big leads with 10 + 9 bytes against 10 + 5 elsewhere, even though it has no decisions.
    // Among the rest g-c wins with 1.0, and g-a and g-b tie at 0.5, where the id reverses their
    // input order.
    EXPECT_EQ(idsOf(CleanupResultOrdering::groups(groups, CleanupSort::recoverableSpace)),
              (std::vector<std::string>{"g-big", "g-c", "g-a", "g-b"}));

    // Under bundle: groups with a bundle copy first (by bundle name), then the rest by confidence, bytes, id.
    std::vector<MatchGroup> withBundles = groups;
    // The two bundle groups are added with "P" before "A", so the expected order can only come
    // from the bundle names.
    withBundles.push_back(group("photos", {AssetBuilder("p", "/m/P.photoslibrary/p.mov").inBundle()}));
    withBundles.push_back(group("aperture", {AssetBuilder("q", "/m/A.aplibrary/q.mov").inBundle()}));
    // Confidence is weighed before bytes here, so g-big, with no decisions, falls from first place
    // to last despite having the most bytes.
    EXPECT_EQ(idsOf(CleanupResultOrdering::groups(withBundles, CleanupSort::bundle)),
              (std::vector<std::string>{"aperture", "photos", "g-c", "g-a", "g-b", "g-big"}));
}

TEST(CleanupResultOrdering, FolderCandidatesAndBundleSummaries) {
    const std::vector<MatchGroup> groups = {
        group("g", {AssetBuilder("k", "/m/k.mov").resolution(3840, 2160), AssetBuilder("s", "/m/x/s.mov").resolution(640, 480),
                    AssetBuilder("b", "/m/B.photoslibrary/b.mov").inBundle()},
              {decision("k", "s", MatchKind::same, 0.6), decision("k", "b", MatchKind::same, 0.9)}),
    };
    const CleanupResultOrdering::Context context(groups);
    // The positions are path, selected ids, known count, selected count, selected bytes, whether
    // it is a root and whether it lies inside one.
    FolderCleanupCandidate known{"/m/x", {"s"}, 1, 1, 100, false, true};
    // No group contains "ghost", so the context cannot resolve it. Its 500 bytes come from the
    // candidate itself, which is why it leads by recoverable space and trails by quality and
    // confidence.
    FolderCleanupCandidate unknown{"/m/y", {"ghost"}, 1, 1, 500, false, true};
    FolderCleanupCandidate withBundle{"/m/B.photoslibrary", {"b"}, 1, 1, 1, false, true};
    const std::vector<FolderCleanupCandidate> folders = {unknown, known, withBundle};
    // Unknown ids give an all-zero quality and confidence 0; the byte count still counts.
    EXPECT_EQ(idsOf(CleanupResultOrdering::folders(folders, context, CleanupSort::quality)),
              (std::vector<std::string>{"/m/x", "/m/B.photoslibrary", "/m/y"}));
    EXPECT_EQ(idsOf(CleanupResultOrdering::folders(folders, context, CleanupSort::confidence)),
              (std::vector<std::string>{"/m/B.photoslibrary", "/m/x", "/m/y"}));
    EXPECT_EQ(idsOf(CleanupResultOrdering::folders(folders, context, CleanupSort::recoverableSpace)),
              (std::vector<std::string>{"/m/y", "/m/x", "/m/B.photoslibrary"}));
    // Under bundle: with a bundle copy first, then by path.
    EXPECT_EQ(idsOf(CleanupResultOrdering::folders(folders, context, CleanupSort::bundle)),
              (std::vector<std::string>{"/m/B.photoslibrary", "/m/x", "/m/y"}));

    // Bundle summaries with equal display names fall back to the root path.
    const auto summary = [](const std::string& root) {
        // The asset has to be marked as in a bundle, because the next line dereferences its bundle
        // context.
        const VideoAsset asset = AssetBuilder(root + "/v", root + "/v.mov").inBundle();
        return BundleSummary{*asset.bundleContext, {asset}, 0, 0};
    };
    // The "/z" bundle is listed first, so a merely stable sort would leave it there; only the path
    // fallback puts "/a" in front.
    const std::vector<BundleSummary> bundles = {summary("/z/Same.photoslibrary"), summary("/a/Same.photoslibrary")};
    for (const CleanupSort sort : {CleanupSort::quality, CleanupSort::tags, CleanupSort::bundle, CleanupSort::folder}) {
        EXPECT_EQ(idsOf(CleanupResultOrdering::bundles(bundles, context, sort)),
                  (std::vector<std::string>{"/a/Same.photoslibrary", "/z/Same.photoslibrary"}))
            << cleanup_sort::rawValue(sort);
    }
}
