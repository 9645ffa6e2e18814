/*
 * Builds small libraries of assets with chosen durations and checks which pairs the index offers,
 * in what order and at what cost. Assets are sorted by duration, then path, and each is compared
 * with the later ones whose duration bucket lies within its radius. A pair in that window goes
 * first to a predicate on the metadata and then, if accepted, to a visitor whose return value
 * decides whether the walk goes on. Most expectations compare whole lists of id pairs, so they pin
 * the order of the walk as well as its content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "support/MatchingFixtures.hpp"
#include "core/matching/DurationBucketIndex.hpp"
#include "core/matching/MatchEngine.hpp"

namespace veradon {
namespace {

using test::makeAsset;
using Pair = std::pair<std::string, std::string>;

// Accepts whatever it is asked, so the pairs offered show the effect of the window alone.
const auto always = [](const VideoMetadata&, const VideoMetadata&) { return true; };

// Keeps the pairs in walk order with the earlier position first, and keeps repeats, so a pair
// offered twice fails a comparison instead of vanishing as it would in a set.
std::vector<Pair> offeredPairs(const DurationBucketIndex& index,
                               const DurationBucketIndex::CompatibilityTest& compatible = always) {
    std::vector<Pair> pairs;
    index.forEachCandidatePair(compatible, [&](const VideoAsset& a, const VideoAsset& b) {
        pairs.emplace_back(a.id, b.id);
        // False here would end the walk after its first pair.
        return true;
    });
    return pairs;
}

TEST(DurationBucketIndex, LeavesOutUnusableDurations) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1e300 is finite and positive, so a test for those two alone would let it through, yet at
    // width 1 its bucket number is far beyond a 64-bit integer.
    const std::vector<VideoAsset> unusable = {makeAsset("zero", 0), makeAsset("negative", -5), makeAsset("inf", inf),
                                              makeAsset("nan", nan), makeAsset("huge", 1e300)};
    const DurationBucketIndex index(unusable, 1);
    EXPECT_EQ(index.count(), 0u);
    EXPECT_TRUE(offeredPairs(index).empty());
    EXPECT_TRUE(index.candidateAssetIDs(always).empty());

    // The unusable assets come first in the input, so this also shows that dropping them does not
    // disturb the usable ones behind them.
    std::vector<VideoAsset> mixed = unusable;
    mixed.push_back(makeAsset("ten", 10));
    mixed.push_back(makeAsset("ten-and-a-bit", 10.1));
    const DurationBucketIndex mixedIndex(mixed, 1);
    EXPECT_EQ(offeredPairs(mixedIndex), (std::vector<Pair>{{"ten", "ten-and-a-bit"}}));
}

TEST(DurationBucketIndex, WidthIsAtLeastATenthOfASecond) {
    const std::vector<VideoAsset> none;
    // Each case is a requested width and the width expected. NaN compares false with everything,
    // so a plain maximum yields 0.1 or NaN depending on the order of its arguments; the NaN case
    // pins the former.
    const std::pair<double, double> cases[] = {
        {1, 1}, {0, 0.1}, {-1, 0.1}, {0.05, 0.1}, {std::nan(""), 0.1}, {2.5, 2.5},
    };
    for (const auto& [requested, expected] : cases) {
        EXPECT_EQ(DurationBucketIndex(none, requested).bucketSize(), expected) << requested;
    }
}

TEST(DurationBucketIndex, OffersOnlyPairsInsideTheWindowThatPassThePredicate) {
    // The input is deliberately out of order. 10.0 s reaches bucket 10 + 3 = 13, which takes in
    // 10.1 s but not 30 s.
    const std::vector<VideoAsset> assets = {makeAsset("thirty", 30), makeAsset("ten-one", 10.1),
                                            makeAsset("ten", 10.0)};
    const DurationBucketIndex index(assets, 1);
    EXPECT_EQ(offeredPairs(index), (std::vector<Pair>{{"ten", "ten-one"}}));
    EXPECT_TRUE(offeredPairs(index, [](const VideoMetadata&, const VideoMetadata&) { return false; }).empty());
    EXPECT_EQ(index.candidateAssetIDs(&MatchEngine::durationCompatible), (std::set<std::string>{"ten", "ten-one"}));
}

// The farthest later duration an asset is compared with: its radius is
// ⌈max(1 s, 0.025 × duration) / width⌉ + 2 buckets beyond its own.
TEST(DurationBucketIndex, RadiusGrowsWithDuration) {
    // The last two durations straddle a bucket boundary: one lies in the final bucket of the
    // window, the other starts the next. For 1000.4 s the radius is ⌈25.01⌉ + 2 = 28, so bucket
    // 1028 is asked about and 1029.0 s is not.
    struct Case {
        double duration;
        double width;
        double lastAsked;
        double firstNotAsked;
    };
    const Case cases[] = {
        {10.0, 1, 13.99, 14.0},      // 3 buckets up to 40 s
        {40.0, 1, 43.9, 44.0},       // 0.025 × 40 = 1: still 3
        {41.0, 1, 45.9, 46.0},       // ⌈1.025⌉ + 2 = 4
        {200.0, 1, 207.9, 208.0},    // 7 buckets
        {1000.4, 1, 1028.9, 1029.0}, // 28 buckets
        {10.0, 0.1, 11.29, 11.3},    // 12 buckets of 0.1 s
    };
    for (const auto& c : cases) {
        const std::vector<VideoAsset> assets = {makeAsset("base", c.duration), makeAsset("inside", c.lastAsked),
                                                makeAsset("outside", c.firstNotAsked)};
        const DurationBucketIndex index(assets, c.width);
        std::vector<std::string> asked;
        index.forEachCandidatePair(
            [&](const VideoMetadata& a, const VideoMetadata& b) {
                // The middle asset has a window of its own that can reach the outer one, so only
                // questions with the base asset as the earlier side are recorded.
                if (a.duration == c.duration) asked.push_back(b.duration == c.lastAsked ? "inside" : "outside");
                // Refusing each pair keeps the visitor out of it: the predicate alone shows what
                // the window holds.
                return false;
            },
            [](const VideoAsset&, const VideoAsset&) { return true; });
        EXPECT_EQ(asked, std::vector<std::string>{"inside"}) << c.duration << " s at width " << c.width;
    }
}

// At width 1 s, 9.5 s reaches bucket 12, 10 s and 13 s reach buckets 13 and 16: the first duration of
// a window's last bucket is inside, the first of the bucket after it outside, equal durations share
// their window, and every pair comes once.
TEST(DurationBucketIndex, WindowEndsAtTheLastBucketOfTheRadius) {
    const std::vector<VideoAsset> assets = {makeAsset("e-14", 14.0),        makeAsset("d-13.999", 13.999),
                                            makeAsset("c-13", 13.0),        makeAsset("b-10", 10.0, "/m/b.mov"),
                                            makeAsset("a-10", 10.0, "/m/a.mov"), makeAsset("9.5", 9.5)};
    const DurationBucketIndex index(assets, 1);
    // Each end is one past the last position in the window. 9.5 s reaches bucket 12, so its window
    // stops at position 3, where 13.0 s stands.
    const std::vector<std::pair<std::string, std::size_t>> ends = {
        {"9.5", 3}, {"a-10", 5}, {"b-10", 5}, {"c-13", 6}, {"d-13.999", 6}, {"e-14", 6},
    };
    // Stops the test on a mismatch, since the loop below uses positions from this list to read the
    // index.
    ASSERT_EQ(index.count(), ends.size());
    for (std::size_t position = 0; position < ends.size(); ++position) {
        EXPECT_EQ(index.asset(position).id, ends[position].first);
        EXPECT_EQ(index.windowEnd(position), ends[position].second) << ends[position].first;
    }
    EXPECT_EQ(offeredPairs(index), (std::vector<Pair>{{"9.5", "a-10"},
                                                      {"9.5", "b-10"},
                                                      {"a-10", "b-10"},
                                                      {"a-10", "c-13"},
                                                      {"a-10", "d-13.999"},
                                                      {"b-10", "c-13"},
                                                      {"b-10", "d-13.999"},
                                                      {"c-13", "d-13.999"},
                                                      {"c-13", "e-14"},
                                                      {"d-13.999", "e-14"}}));
}

// The window less its longer durations: an equal duration stays, and the window's own end holds.
TEST(DurationBucketIndex, WindowWithinALongestDurationKeepsEqualDurations) {
    const std::vector<VideoAsset> assets = {makeAsset("a", 10.0), makeAsset("b", 10.5), makeAsset("c", 10.5),
                                            makeAsset("d", 11.0), makeAsset("e", 30.0)};
    const DurationBucketIndex index(assets, 1);
    struct Case {
        std::size_t position;
        double longest;
        std::size_t end;
    };
    // The result never drops below the position after the asset itself: position 3 lasts 11 s, and
    // a limit of 5 s still gives 4. From position 0, a limit of 10.5 s takes in both assets of
    // that length and gives 3.
    const Case cases[] = {
        {0, 10.0, 1}, {0, 10.4, 1}, {0, 10.5, 3}, {0, 10.9, 3}, {0, 11.0, 4},
        {0, 100.0, 4}, // never past the window (e lies outside it)
        {1, 10.5, 3},  {3, 5.0, 4}, {4, 100.0, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(index.windowEndWithin(c.position, c.longest), c.end) << c.position << " within " << c.longest;
    }
}

TEST(DurationBucketIndex, SameAssetTwiceIsNeverPairedWithItself) {
    // Both entries stay in the index and each pairs with b, hence the same pair twice; only the
    // pair of equal ids is skipped.
    const std::vector<VideoAsset> assets = {makeAsset("a", 10), makeAsset("a", 10), makeAsset("b", 10.5)};
    const DurationBucketIndex index(assets, 1);
    EXPECT_EQ(index.count(), 3u);
    EXPECT_EQ(offeredPairs(index), (std::vector<Pair>{{"a", "b"}, {"a", "b"}}));

    // The two entries of one id need not be neighbours: here other assets lie between them.
    const std::vector<VideoAsset> apart = {makeAsset("a", 10), makeAsset("b", 10.1), makeAsset("c", 10.2),
                                           makeAsset("a", 10.3, "/videos/a-again.mov")};
    EXPECT_EQ(offeredPairs(DurationBucketIndex(apart, 1)),
              (std::vector<Pair>{{"a", "b"}, {"a", "c"}, {"b", "c"}, {"b", "a"}, {"c", "a"}}));
}

// A walk split into stretches of earlier positions, stretch after stretch, offers the pairs of one
// walk in its order, wherever the stretches are cut.
TEST(DurationBucketIndex, StretchesOfTheWalkMakeUpTheWholeWalk) {
    std::vector<VideoAsset> assets;
    // Durations run from 10.0 to 12.4 s, all within reach of one another, which makes 9 × 8 / 2 =
    // 36 pairs; the asset at 40 s adds none.
    for (int i = 0; i < 9; ++i) assets.push_back(makeAsset("v" + std::to_string(i), 10.0 + 0.3 * i));
    assets.push_back(makeAsset("far", 40));
    const DurationBucketIndex index(assets, 1);
    const auto whole = offeredPairs(index);
    ASSERT_GT(whole.size(), 20u);
    // A leading 0 or a repeated 2 makes an empty stretch, which must offer nothing. The bounds
    // limit the earlier asset only, so a partner may lie beyond the end of its stretch.
    const std::vector<std::vector<std::size_t>> cuts = {{}, {1}, {5}, {9}, {0, 3, 4, 8}, {2, 2, 7}};
    for (const auto& cut : cuts) {
        std::vector<Pair> walked;
        std::size_t first = 0;
        std::vector<std::size_t> bounds = cut;
        // The closing bound covers the positions after the last cut; with no cuts it makes a
        // single stretch of the whole walk.
        bounds.push_back(index.count());
        for (const std::size_t last : bounds) {
            index.forEachCandidatePairIn(first, last, always, [&](const VideoAsset& a, const VideoAsset& b) {
                walked.emplace_back(a.id, b.id);
                return true;
            });
            first = last;
        }
        EXPECT_EQ(walked, whole) << cut.size() << " cuts, the first at " << (cut.empty() ? 0 : cut[0]);
    }
}

TEST(DurationBucketIndex, EqualDurationsAreOrderedByPath) {
    const std::vector<VideoAsset> assets = {makeAsset("second", 10, "/m/b.mov"), makeAsset("first", 10, "/m/a.mov")};
    const DurationBucketIndex index(assets, 1);
    EXPECT_EQ(offeredPairs(index), (std::vector<Pair>{{"first", "second"}}));
    EXPECT_EQ(index.asset(0).id, "first");
}

TEST(DurationBucketIndex, WalkEndsWhenTheVisitorSaysSo) {
    const std::vector<VideoAsset> assets = {makeAsset("a", 10), makeAsset("b", 10.2), makeAsset("c", 10.4)};
    const DurationBucketIndex index(assets, 1);
    // Shows that three pairs are there to visit, so the single visit below comes from the
    // visitor's answer.
    EXPECT_EQ(offeredPairs(index).size(), 3u);
    int visits = 0;
    index.forEachCandidatePair(always, [&](const VideoAsset&, const VideoAsset&) {
        ++visits;
        return false;
    });
    EXPECT_EQ(visits, 1);
}

TEST(DurationBucketIndex, NeighboursAreTheDirectPredecessorOrSuccessor) {
    const std::vector<VideoAsset> single = {makeAsset("only", 10)};
    EXPECT_TRUE(DurationBucketIndex(single, 1).candidateAssetIDs(always).empty());

    // 10 and 10.1 are compatible; 30 is compatible with nothing; 60 and 60.5 are.
    const std::vector<VideoAsset> assets = {makeAsset("a", 10), makeAsset("b", 10.1), makeAsset("c", 30),
                                            makeAsset("d", 60), makeAsset("e", 60.5)};
    // The asset at 30 s has neighbours at 10.1 and 60 s and fits neither, while a qualifies
    // through its successor and b through its predecessor.
    EXPECT_EQ(DurationBucketIndex(assets, 1).candidateAssetIDs(&MatchEngine::durationCompatible),
              (std::set<std::string>{"a", "b", "d", "e"}));
}

// A library spread over real durations asks the predicate about a window per asset, not about
// every pair.
TEST(DurationBucketIndex, WalkStaysInsideTheDurationWindows) {
    std::vector<VideoAsset> assets;
    const int count = 20'000;
    // Squaring crowds the assets toward short durations. The cast matters: integer division would
    // give 0 for each i and put all assets at 5 s, in one window.
    for (int i = 0; i < count; ++i)
        assets.push_back(makeAsset("asset-" + std::to_string(i), 5.0 + 7200.0 * std::pow(i / double(count), 2)));
    const DurationBucketIndex index(assets, 1);
    std::int64_t asked = 0;
    index.forEachCandidatePair(
        [&](const VideoMetadata&, const VideoMetadata&) {
            ++asked;
            return false;
        },
        [](const VideoAsset&, const VideoAsset&) { return true; });
    // Without this, a walk that asked nothing would pass the upper bound, which allows 200
    // questions per asset on average, 4 million in all.
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, std::int64_t{count} * 200); // all pairs would be 2 × 10^8
}

} // namespace
} // namespace veradon
