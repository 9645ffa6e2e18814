// The index of fingerprint summaries against the plain screen: it must name every summary the probe
// screen accepts, whatever the sums (at and across its slot edges) and frames without pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/MatchingFixtures.hpp"
#include "core/matching/FingerprintSummaryIndex.hpp"
#include "core/matching/MatchEngine.hpp"

namespace veradon {
namespace {

constexpr int kPositions = 6;

// A frame at `position` whose gray picture adds up to `sum` (0 ... 255 × 1024), or one without a
// picture for a negative sum.
FrameHash frameWithSum(int position, std::int32_t sum) {
    FrameHash frame = test::grayFrame(static_cast<double>(position) / kPositions, 0);
    if (sum < 0) {
        frame.grayBytes.reset();
        return frame;
    }
    auto& bytes = *frame.grayBytes;
    const auto count = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(sum / count + (i < sum % count ? 1 : 0));
    return frame;
}

FingerprintSummary summaryOf(const std::vector<std::pair<int, std::int32_t>>& frames) {
    std::vector<FrameHash> hashes;
    for (const auto& [position, sum] : frames) hashes.push_back(frameWithSum(position, sum));
    return FingerprintSummary(test::fingerprintOf(std::move(hashes), kPositions));
}

// The summaries the plain screen accepts against `query`, by index in `all`.
std::vector<FingerprintSummaryIndex::ID> screened(const FingerprintSummary& query, const std::vector<FingerprintSummary>& all) {
    std::vector<FingerprintSummaryIndex::ID> ids;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (MatchEngine::probeMayMatch(query, all[i])) ids.push_back(i + 1);
    }
    return ids;
}

TEST(FingerprintSummaryIndex, TheStrongDistanceIsTheScreensEdge) {
    const std::int32_t d = FingerprintSummaryIndex::strongDistance();
    EXPECT_GT(d, 0);
    EXPECT_EQ(MatchEngine::probeSummaryIndex().requiredStrongPairs(), 3);
    // Three strong pairs pass the probe screen, and a pair one sum further apart is not strong.
    const auto base = summaryOf({{0, 50'000}, {1, 60'000}, {2, 70'000}});
    EXPECT_TRUE(MatchEngine::probeMayMatch(base, summaryOf({{0, 50'000 + d}, {1, 60'000 - d}, {2, 70'000 + d}})));
    EXPECT_FALSE(MatchEngine::probeMayMatch(base, summaryOf({{0, 50'000 + d}, {1, 60'000 - d}, {2, 70'000 + d + 1}})));
}

// Many summaries, their sums drawn near the index's slot edges (where a strong partner lies in the
// neighbouring slot) and at the strong distance from one another, with missing frames and frames
// without pictures: for each as the query, the index names all that the screen accepts.
TEST(FingerprintSummaryIndex, NamesEverySummaryThePlainScreenAccepts) {
    const std::int32_t d = FingerprintSummaryIndex::strongDistance();
    const std::int32_t width = d + 1;
    std::mt19937 random(29);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::int32_t> slot(1, 23);
    std::uniform_int_distribution<std::int32_t> offset(-2, 2);
    std::uniform_int_distribution<std::int32_t> anywhere(0, 255 * 1024);

    std::vector<std::vector<std::pair<int, std::int32_t>>> shapes;
    for (int family = 0; family < 40; ++family) {
        // A family: one summary and variants whose sums move by up to the strong distance and one more.
        std::vector<std::pair<int, std::int32_t>> origin;
        for (int position = 0; position < kPositions; ++position) {
            const int kind = percent(random);
            origin.emplace_back(position, kind < 50 ? slot(random) * width + offset(random) : anywhere(random));
        }
        for (int variant = 0; variant < 8; ++variant) {
            std::vector<std::pair<int, std::int32_t>> frames;
            for (const auto& [position, sum] : origin) {
                const int kind = percent(random);
                if (kind < 8) continue; // missing here
                if (kind < 12) {
                    frames.emplace_back(position, -1); // no picture
                    continue;
                }
                const std::int32_t moves[] = {0, d, -d, d + 1, -(d + 1), d / 2, 2 * width};
                const std::int32_t moved = sum + moves[static_cast<std::size_t>(percent(random)) % std::size(moves)];
                frames.emplace_back(position, std::clamp(moved, 0, 255 * 1024));
            }
            shapes.push_back(std::move(frames));
        }
    }
    std::vector<FingerprintSummary> all;
    FingerprintSummaryIndex index = MatchEngine::probeSummaryIndex();
    for (const auto& shape : shapes) {
        all.push_back(summaryOf(shape));
        index.insert(all.size(), all.back());
    }

    std::size_t accepted = 0;
    std::size_t named = 0;
    for (const auto& query : all) {
        const auto expected = screened(query, all);
        const auto found = index.mayReach(query);
        EXPECT_TRUE(std::includes(found.begin(), found.end(), expected.begin(), expected.end()));
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
        accepted += expected.size();
        named += found.size();
    }
    // Both sides of the screen occur, and the index names far fewer than all.
    EXPECT_GT(accepted, all.size() * 3 / 2);
    EXPECT_LT(accepted, all.size() * all.size() / 4);
    EXPECT_LT(named, all.size() * all.size() / 4);
}

TEST(FingerprintSummaryIndex, FramesWithoutPicturesMeetEveryFrameOfTheirPosition) {
    FingerprintSummaryIndex index = MatchEngine::probeSummaryIndex();
    index.insert(1, summaryOf({{0, -1}, {1, -1}, {2, -1}}));
    index.insert(2, summaryOf({{0, 10'000}, {1, 200'000}, {2, 90'000}}));
    index.insert(3, summaryOf({{3, 10'000}, {4, 200'000}, {5, 90'000}}));
    index.insert(4, summaryOf({{0, 10'000}, {1, 200'000}})); // too few pairs
    const auto query = summaryOf({{0, 150'000}, {1, -1}, {2, 150'000}});
    EXPECT_EQ(index.mayReach(query), (std::vector<FingerprintSummaryIndex::ID>{1}));
    EXPECT_EQ(index.mayReach(summaryOf({{0, -1}, {1, -1}, {2, -1}})), (std::vector<FingerprintSummaryIndex::ID>{1, 2}));
    index.clear();
    EXPECT_TRUE(index.mayReach(query).empty());
}

// A summary taken back is named no more, under any threshold, and the others stay as they were; an
// id filed with the same frames as another, or taken back twice, leaves the other in place.
TEST(FingerprintSummaryIndex, ASummaryTakenBackIsNamedNoMore) {
    const auto shared = summaryOf({{0, 10'000}, {1, 200'000}, {2, 90'000}, {3, -1}});
    const auto query = summaryOf({{0, 10'000}, {1, 200'000}, {2, 90'000}, {3, 5'000}});
    for (const double temporal : {0.0, 0.7}) {
        SCOPED_TRACE(temporal);
        FingerprintSummaryIndex index(temporal, temporal > 0 ? 3 : 0);
        index.insert(1, shared);
        index.insert(2, shared);
        index.insert(3, summaryOf({{0, 10'000}, {1, 200'000}, {2, 90'000}}));
        ASSERT_EQ(index.mayReach(query), (std::vector<FingerprintSummaryIndex::ID>{1, 2, 3}));
        index.erase(2, shared);
        index.erase(2, shared);
        index.erase(9, shared);
        EXPECT_EQ(index.mayReach(query), (std::vector<FingerprintSummaryIndex::ID>{1, 3}));
        EXPECT_FALSE(index.contains(2));
        EXPECT_TRUE(index.contains(3));
        index.erase(1, shared);
        EXPECT_EQ(index.mayReach(query), (std::vector<FingerprintSummaryIndex::ID>{3}));
        index.insert(4, shared);
        EXPECT_EQ(index.mayReach(query), (std::vector<FingerprintSummaryIndex::ID>{3, 4}));
    }
}

TEST(FingerprintSummaryIndex, ThresholdsAnyPairPassesNameEverySummary) {
    // With no share of strong pairs asked for, no summary can be left out.
    FingerprintSummaryIndex index(0.0, 0);
    EXPECT_EQ(index.requiredStrongPairs(), 0);
    index.insert(7, summaryOf({{0, 10'000}}));
    index.insert(3, summaryOf({}));
    EXPECT_EQ(index.mayReach(summaryOf({{5, 250'000}})), (std::vector<FingerprintSummaryIndex::ID>{3, 7}));
    EXPECT_EQ(FingerprintSummaryIndex(0.75, 0).requiredStrongPairs(), 1);
}

} // namespace
} // namespace veradon
