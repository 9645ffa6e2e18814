/*
 * Checks the proof frames made for a set of video copies, with a fake back end that records what
 * it is asked instead of decoding video. The fixture wires a store in a temporary directory and
 * that back end into one service. The tests then compare the returned rows with the recorded
 * calls, so they see both what a caller gets and how much decoding it cost. Clearing the calls or
 * removing the back end's thumbnail handler between two requests shows which frames came from the
 * store.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/FakeVideoContentExtractor.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "core/media/ThumbnailProofService.hpp"
#include "core/store/ProofThumbnailStore.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

// A frame whose pixels tell which file and time it came from.
Bitmap frameFor(const FileURL& url, double seconds) {
    // One level fills the whole 12 × 8 picture, three bytes per pixel. It depends on the length of
    // the path and not on its letters, so two files are told apart at the same time only if their
    // names differ in length, as long.mov and short.mov do.
    std::vector<std::uint8_t> bytes(12 * 8 * 3, static_cast<std::uint8_t>(url.path().size() * 10 + seconds));
    return Bitmap(12, 8, PixelFormat::rgb24, std::move(bytes));
}

class ThumbnailProofServiceTest : public testing::Test {
protected:
    // Tests change the back end through the shared pointer after the service is built. Setting
    // `onThumbnail` to nullptr makes later requests fail, while the calls are still recorded.
    ThumbnailProofServiceTest()
        : store(std::make_shared<ProofThumbnailStore>(dir / "cache")),
          backEnd(std::make_shared<test::FakeVideoContentExtractor>("fake")),
          service(store, backEnd) {
        backEnd->onThumbnail = [](const FileURL& url, double seconds, VideoContentExtracting::Size) {
            return frameFor(url, seconds);
        };
    }

    // With `onDisk` false the path is formed but nothing is written there, which stands for a file
    // that was moved or deleted after it was listed. The content is plain text, which is enough
    // because the fake back end never opens it as video.
    VideoAsset asset(const std::string& name, double duration, bool onDisk = true) const {
        VideoAsset a;
        a.id = name + "-id";
        a.url = FileURL::fromPath(onDisk ? dir.write(name, "video") : dir / name);
        a.metadata.duration = duration;
        return a;
    }

    // Times in the order the back end was asked, so a comparison checks the number of requests as
    // well as their values.
    std::vector<double> askedSeconds() const {
        std::vector<double> seconds;
        for (const auto& call : backEnd->calls()) seconds.push_back(call.seconds);
        return seconds;
    }

    // Members are built in this order: the store needs `dir` for its path, and the service needs
    // both the store and the back end. Moving `dir` or `service` would hand over members that are
    // not built yet.
    test::TempDir dir;
    std::shared_ptr<ProofThumbnailStore> store;
    std::shared_ptr<test::FakeVideoContentExtractor> backEnd;
    ThumbnailProofService service;
};

// Each copy is sampled at fractions of its own duration, so copies of different lengths still line
// up in a row: at 0.3 the 100-s file is read at 30 s and the 50-s file at 15 s.
TEST_F(ThumbnailProofServiceTest, RowsAtFivePositionsOfEachCopysDuration) {
    const std::vector<VideoAsset> assets = {asset("long.mov", 100), asset("short.mov", 50)};
    const auto rows = service.proofFrames(assets);
    ASSERT_EQ(rows.size(), 5u);
    const double positions[] = {0.1, 0.3, 0.5, 0.7, 0.9};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].position, positions[i]);
        ASSERT_EQ(rows[i].thumbnails.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            const auto& thumbnail = rows[i].thumbnails[k];
            EXPECT_EQ(thumbnail.assetID, assets[k].id);
            EXPECT_EQ(thumbnail.displayName, assets[k].displayName());
            EXPECT_DOUBLE_EQ(thumbnail.time, positions[i] * assets[k].metadata.duration);
            ASSERT_NE(thumbnail.image, nullptr);
            EXPECT_EQ(*thumbnail.image, frameFor(assets[k].url, thumbnail.time));
        }
    }
    // Requests go row by row, and within a row copy by copy. Call 0 is 0.1 × 100 = 10 s, call 1 is
    // 0.1 × 50 = 5 s, and call 9, the last of 5 × 2, is 0.9 × 50 = 45 s.
    const auto calls = backEnd->calls();
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[0].path, assets[0].url.path());
    EXPECT_DOUBLE_EQ(calls[0].seconds, 10);
    EXPECT_DOUBLE_EQ(calls[1].seconds, 5);
    EXPECT_DOUBLE_EQ(calls[9].seconds, 45);
    EXPECT_EQ(calls[0].maximumSize.width, 240);
    EXPECT_EQ(calls[0].maximumSize.height, 160);
}

TEST_F(ThumbnailProofServiceTest, SecondCallComesFromTheCache) {
    const std::vector<VideoAsset> assets = {asset("a.mov", 100), asset("b.mov", 50)};
    const auto first = service.proofFrames(assets);
    backEnd->clearCalls();
    backEnd->onThumbnail = nullptr; // the back end would fail now
    const auto second = service.proofFrames(assets);
    EXPECT_TRUE(backEnd->calls().empty());
    // The pixels are compared and not the pointers, since a frame read back from the store may be
    // another object than the one first returned.
    for (std::size_t i = 0; i < first.size(); ++i) {
        for (std::size_t k = 0; k < assets.size(); ++k) {
            ASSERT_NE(second[i].thumbnails[k].image, nullptr);
            EXPECT_EQ(*second[i].thumbnails[k].image, *first[i].thumbnails[k].image);
        }
    }
}

// The copy keeps its cell in the rows, only without an image, so a caller can still show which
// file is missing.
TEST_F(ThumbnailProofServiceTest, AMovedFileHasNoImagesAndTheBackEndIsNotAsked) {
    const auto rows = service.proofFrames({asset("gone.mov", 100, false)});
    for (const auto& row : rows) {
        ASSERT_EQ(row.thumbnails.size(), 1u);
        EXPECT_EQ(row.thumbnails[0].image, nullptr);
    }
    EXPECT_TRUE(backEnd->calls().empty());
}

TEST_F(ThumbnailProofServiceTest, FailedFramesHaveNoImageAndAreNotCached) {
    backEnd->onThumbnail = nullptr;
    const std::vector<VideoAsset> assets = {asset("broken.mov", 20)};
    for (const auto& row : service.proofFrames(assets)) EXPECT_EQ(row.thumbnails.at(0).image, nullptr);
    EXPECT_EQ(backEnd->calls().size(), 5u);
    service.proofFrames(assets);
    EXPECT_EQ(backEnd->calls().size(), 10u); // asked again: nothing was cached
}

// All five positions of a zero duration fall on time 0 (0.9 × 0 is still 0), and that one frame is
// requested once rather than five times.
TEST_F(ThumbnailProofServiceTest, ZeroDurationAsksForTimeZero) {
    service.proofFrames({asset("still.mov", 0)});
    EXPECT_EQ(askedSeconds(), std::vector<double>(1, 0.0));
}

// The rows come from the fixed positions, not from the assets, so a caller can rely on five of
// them even for an empty list.
TEST_F(ThumbnailProofServiceTest, NoAssetsGiveFiveEmptyRows) {
    const auto rows = service.proofFrames({});
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& row : rows) EXPECT_TRUE(row.thumbnails.empty());
}

// Copies with the same bytes are decoded once per position and share that frame; a copy whose file
// is gone shows none, and the next copy of its bytes makes the frame instead.
TEST_F(ThumbnailProofServiceTest, CopiesWithTheSameBytesShareOneFramePerPosition) {
    const auto hashed = [&](const std::string& name, const std::string& hash, bool onDisk = true) {
        VideoAsset a = asset(name, 10, onDisk);
        a.exactHash = hash;
        return a;
    };
    struct Case {
        const char* name;
        std::vector<VideoAsset> assets;
        std::vector<std::string> decoded; // the files the back end is asked for, once per position each
        std::vector<int> sharesWith;      // per copy: the copy whose frame it shows; -1 for none
    };
    const Case cases[] = {
        {"three copies of one file", {hashed("a.mov", "h1"), hashed("b.mov", "h1"), hashed("c.mov", "h1")}, {"a.mov"}, {0, 0, 0}},
        {"two contents", {hashed("a.mov", "h1"), hashed("b.mov", "h2"), hashed("c.mov", "h1")}, {"a.mov", "b.mov"}, {0, 1, 0}},
        {"no hash yet", {hashed("a.mov", ""), hashed("b.mov", "")}, {"a.mov", "b.mov"}, {0, 1}},
        {"the first copy gone", {hashed("gone.mov", "h1", false), hashed("b.mov", "h1"), hashed("c.mov", "h1")}, {"b.mov"}, {-1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backEnd->clearCalls();
        // A new cache directory for each case: the cases reuse names and hashes, and a frame
        // stored by an earlier one would answer without the back end, leaving `asked` short.
        store = std::make_shared<ProofThumbnailStore>(dir / ("cache " + std::string(c.name)));
        const ThumbnailProofService fresh(store, backEnd);
        const auto rows = fresh.proofFrames(c.assets);
        std::multiset<std::string> asked;
        for (const auto& call : backEnd->calls()) asked.insert(FileURL(call.path).lastPathComponent());
        // Multisets compare how often each file was asked for and ignore the order. For two
        // contents that means a.mov five times and b.mov five times, and nothing for c.mov.
        std::multiset<std::string> expected;
        for (const auto& name : c.decoded) {
            for (int position = 0; position < 5; ++position) expected.insert(name);
        }
        EXPECT_EQ(asked, expected);
        for (const auto& row : rows) {
            for (std::size_t k = 0; k < c.assets.size(); ++k) {
                const int from = c.sharesWith[k];
                if (from < 0) {
                    EXPECT_EQ(row.thumbnails[k].image, nullptr) << k;
                } else {
                    // This compares pointers: copies of the same bytes must hold the very same
                    // bitmap, not an equal one. Where a copy is its own source the check is
                    // trivially true, so the null check below carries the test.
                    EXPECT_EQ(row.thumbnails[k].image, row.thumbnails[static_cast<std::size_t>(from)].image) << k;
                    ASSERT_NE(row.thumbnails[k].image, nullptr) << k;
                    EXPECT_EQ(row.thumbnails[k].assetID, c.assets[k].id); // each copy keeps its own cell
                }
            }
        }
    }
}

// A frame that failed for one copy is not asked again for the other copies of its bytes.
TEST_F(ThumbnailProofServiceTest, AFailedFrameIsNotAskedAgainForTheSameBytes) {
    backEnd->onThumbnail = nullptr;
    std::vector<VideoAsset> assets = {asset("a.mov", 10), asset("b.mov", 10)};
    for (auto& a : assets) a.exactHash = "same";
    for (const auto& row : service.proofFrames(assets)) {
        EXPECT_EQ(row.thumbnails.at(0).image, nullptr);
        EXPECT_EQ(row.thumbnails.at(1).image, nullptr);
    }
    // Five calls and not ten: at each position the failure for a.mov also answers for b.mov within
    // the same request.
    EXPECT_EQ(backEnd->calls().size(), 5u);
}

} // namespace
} // namespace veradon
