#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/matching/MatchEngine.hpp"
#include "core/media/FallbackVideoContentExtractor.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/base/Json.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/media/MediaError.hpp"
#include "support/FakeVideoContentExtractor.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using Extractor = VisualFingerprintExtractor;

// ---- schedules, keys, batches, reuse ----

TEST(VisualFingerprintExtractorTest, SamplePositionsOfSmallCounts) {
    const std::vector<std::pair<std::int64_t, std::vector<double>>> cases{
        {-3, {0.5}},
        {0, {0.5}},
        {1, {0.5}},
        {2, {0.04, 0.5}},
        {3, {0.04, 0.27, 0.5}},
        {4, {0.04, 0.27, 0.5, 0.73}},
        {5, {0.04, 0.27, 0.5, 0.73, 0.96}},
        {6, {0.04, 0.08, 0.27, 0.5, 0.73, 0.96}},
    };
    for (const auto& [count, expected] : cases) {
        EXPECT_EQ(Extractor::samplePositions(count), expected) << "count " << count;
    }
}

const std::vector<double> kTwentyFour{0.04, 0.08, 0.12, 0.16, 0.2,  0.24, 0.27, 0.28, 0.32, 0.36, 0.4,  0.44,
                                      0.48, 0.5,  0.52, 0.56, 0.6,  0.64, 0.68, 0.72, 0.73, 0.76, 0.8,  0.96};

TEST(VisualFingerprintExtractorTest, SamplePositionsOfTheFastAndVerificationModes) {
    EXPECT_EQ(Extractor::samplePositions(24), kTwentyFour);

    std::vector<double> expected = kTwentyFour;
    for (const double p : {0.84, 0.88, 0.92, 0.059574, 0.079149, 0.098723, 0.118298, 0.137872, 0.157447, 0.177021,
                           0.196596, 0.21617, 0.235745, 0.255319, 0.274894, 0.294468, 0.314043, 0.333617, 0.353191,
                           0.372766, 0.39234, 0.411915, 0.431489, 0.451064}) {
        expected.push_back(p);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Extractor::samplePositions(48), expected);
}

TEST(VisualFingerprintExtractorTest, SchedulesAreNestedAndExactForLargerCounts) {
    const auto contains = [](const std::vector<double>& big, const std::vector<double>& small) {
        return std::includes(big.begin(), big.end(), small.begin(), small.end());
    };
    EXPECT_TRUE(contains(Extractor::samplePositions(24), Extractor::samplePositions(5)));
    EXPECT_TRUE(contains(Extractor::samplePositions(48), Extractor::samplePositions(24)));
    for (const std::int64_t count : {7, 25, 60, 100, 500}) {
        const auto positions = Extractor::samplePositions(count);
        ASSERT_EQ(positions.size(), static_cast<std::size_t>(count));
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
        EXPECT_EQ(std::adjacent_find(positions.begin(), positions.end()), positions.end()) << "duplicates for " << count;
    }
}

TEST(VisualFingerprintExtractorTest, PositionKeysRoundHalvesAwayFromZero) {
    EXPECT_EQ(Extractor::positionKey(0.04), 40000);
    EXPECT_EQ(Extractor::positionKey(0.3333334), 333333);
    EXPECT_EQ(Extractor::positionKey(0.33333341), 333333);
    EXPECT_EQ(Extractor::positionKey(0.0000025), 3);
    EXPECT_EQ(Extractor::positionKey(-0.0000025), -3);
}

TEST(VisualFingerprintExtractorTest, ExtractionBatchesHoldAtMostEight) {
    std::vector<double> seventeen(17);
    for (std::size_t i = 0; i < seventeen.size(); ++i) seventeen[i] = static_cast<double>(i) / 20;
    const auto batches = Extractor::extractionBatches(seventeen);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size(), 8u);
    EXPECT_EQ(batches[1].size(), 8u);
    EXPECT_EQ(batches[2], std::vector<double>{0.8});
    EXPECT_EQ(Extractor::extractionBatches(std::vector<double>(8, 0.5)).size(), 1u);
    EXPECT_TRUE(Extractor::extractionBatches({}).empty());
}

FrameHash frameAt(double position, std::uint64_t hash = 1) {
    return FrameHash{position, position * 10, hash, 100.0f, 400.0f, std::nullopt};
}

TEST(VisualFingerprintExtractorTest, OnlyCurrentFingerprintsAreReused) {
    VisualFingerprint stored{6, 5, 10.0, {frameAt(0.04, 7), frameAt(0.5, 9)}};
    const auto map = Extractor::reusableFrameMap(stored, 0.5);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(40000).hash, 7u);
    EXPECT_EQ(map.at(500000).hash, 9u);

    // Stored on the file's timeline: reused only where the video starts with the file.
    stored.onVideoTimeline = false;
    EXPECT_EQ(Extractor::reusableFrameMap(stored, 0.0).size(), 2u);
    EXPECT_EQ(Extractor::reusableFrameMap(stored, 0.0004).size(), 2u);
    EXPECT_TRUE(Extractor::reusableFrameMap(stored, 0.04).empty());

    EXPECT_TRUE(Extractor::reusableFrameMap(std::nullopt, 0).empty());
    stored.algorithmVersion = 5;
    EXPECT_TRUE(Extractor::reusableFrameMap(stored, 0).empty());
    stored.algorithmVersion = std::nullopt;
    EXPECT_TRUE(Extractor::reusableFrameMap(stored, 0).empty());

    // Frames each cut on their own, stored before a video's frames were cut alike, are decoded again.
    VisualFingerprint cutOneByOne{6, 5, 10.0, {frameAt(0.04, 7), frameAt(0.5, 9)}};
    cutOneByOne.bars.reset();
    EXPECT_TRUE(Extractor::reusableFrameMap(cutOneByOne, 0).empty());
}

TEST(VisualFingerprintExtractorTest, FrameToleranceIsAQuarterSecondAtMostOnA600Grid) {
    EXPECT_DOUBLE_EQ(Extractor::frameTolerance(100), 0.25);
    EXPECT_DOUBLE_EQ(Extractor::frameTolerance(10), 0.05);
    EXPECT_DOUBLE_EQ(Extractor::frameTolerance(1), 3.0 / 600); // 0.005 s lies on 1/600 steps as 3/600
}

// ---- asset identifier ----

TEST(VisualFingerprintExtractorTest, AssetIdentifierHashesPathSizeAndModificationTime) {
    VideoMetadata metadata;
    metadata.fileSize = 5;
    const FileURL url("/v/a.mov");
    EXPECT_EQ(Extractor::assetID(url, metadata), Sha256::hexDigest("/v/a.mov|5|0.0"));

    const std::vector<std::pair<double, std::string>> times{
        {1700000000.0, "1700000000.0"}, {12.0, "12.0"}, {12.25, "12.25"}, {1700000000.5, "1700000000.5"}};
    for (const auto& [seconds, text] : times) {
        metadata.contentModificationDate = Date::fromSecondsSince1970(seconds);
        ASSERT_EQ(metadata.contentModificationDate->secondsSince1970(), seconds); // these times round-trip exactly
        const std::string expectedText = "/v/a.mov|5|" + text;
        EXPECT_EQ(Extractor::assetID(url, metadata), Sha256::hexDigest(expectedText)) << expectedText;
    }
    // A path with characters that a URL escapes enters the text decoded.
    const FileURL spaced("/v/my clip é.mov");
    metadata.contentModificationDate.reset();
    EXPECT_EQ(Extractor::assetID(spaced, metadata), Sha256::hexDigest("/v/my clip é.mov|5|0.0"));
    EXPECT_EQ(Extractor::assetID(url, metadata).size(), 64u);
}

// ---- clips ----

// Clips made once for the suite; tests skip when ffmpeg is missing. The tests write their own files
// into the same folder, each under names no other test uses, so that any order works.
class ClipTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (test::ffmpegProgram().empty()) return;
        dir_ = std::make_unique<test::TempDir>();
        const std::string source = "testsrc2=size=640x360:rate=25:duration=6";
        made_ = test::makeClip(path("clip.mp4"), source, {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "50"});
    }
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override {
        VERADON_REQUIRE_FFMPEG();
        ASSERT_TRUE(made_);
    }
    static std::filesystem::path path(const std::string& name) { return *dir_ / name; }
    static FileURL url(const std::string& name) { return FileURL::fromPath(path(name)); }

    static inline std::unique_ptr<test::TempDir> dir_;
    static inline bool made_ = false;
};

std::vector<std::int64_t> keysOf(const VisualFingerprint& fingerprint) {
    std::vector<std::int64_t> keys;
    for (const auto& f : fingerprint.frames) keys.push_back(Extractor::positionKey(f.position));
    return keys;
}

TEST_F(ClipTest, LargerModesDecodeOnlyThePositionsTheEarlierFingerprintLacks) {
    Extractor extractor;
    const auto before = [] { return ScanPerformanceMonitor::shared().currentSnapshot().frameExtractionFrames; };

    std::int64_t start = before();
    const VisualFingerprint probe = extractor.fingerprint(url("clip.mp4"), VisualFingerprintMode::probe, std::nullopt);
    EXPECT_EQ(before() - start, 5);
    ASSERT_EQ(probe.frames.size(), 5u);
    EXPECT_EQ(probe.requestedSamples, 5);
    EXPECT_EQ(probe.algorithmVersion, 6);
    EXPECT_NEAR(probe.duration, 6.0, 0.05);

    start = before();
    const VisualFingerprint fast = extractor.fingerprint(url("clip.mp4"), VisualFingerprintMode::fast, probe);
    EXPECT_EQ(before() - start, 19);
    ASSERT_EQ(fast.frames.size(), 24u);

    start = before();
    const VisualFingerprint verification =
        extractor.fingerprint(url("clip.mp4"), VisualFingerprintMode::verification, fast);
    EXPECT_EQ(before() - start, 24);
    ASSERT_EQ(verification.frames.size(), 48u);
    EXPECT_EQ(verification.requestedSamples, 48);

    // Frames come in schedule order, and reused frames are carried over unchanged.
    std::vector<std::int64_t> expectedKeys;
    for (const double p : Extractor::samplePositions(48)) expectedKeys.push_back(Extractor::positionKey(p));
    EXPECT_EQ(keysOf(verification), expectedKeys);
    for (const auto& frame : fast.frames) {
        const auto it = std::find_if(verification.frames.begin(), verification.frames.end(),
                                     [&](const FrameHash& f) { return f.position == frame.position; });
        ASSERT_NE(it, verification.frames.end());
        EXPECT_EQ(*it, frame);
    }

    // A probe asked for while a fast fingerprint exists decodes nothing; a stale version reuses nothing.
    start = before();
    EXPECT_EQ(extractor.fingerprint(url("clip.mp4"), VisualFingerprintMode::probe, fast).frames.size(), 5u);
    EXPECT_EQ(before() - start, 0);
    VisualFingerprint stale = fast;
    stale.algorithmVersion = 5;
    start = before();
    extractor.fingerprint(url("clip.mp4"), VisualFingerprintMode::fast, stale);
    EXPECT_EQ(before() - start, 24);
}

// A larger sample set built on a smaller one (its shared positions taken over, the others decoded)
// is the fingerprint a decode of every position gives, byte for byte: also where the frames lie
// between B-frames of one long group of pictures, so that the decoder reaches them in another order,
// and where the fast fingerprint's decoding answered the verification samples it passed on its way
// (all of them when each group of pictures holds a fast sample, some otherwise).
TEST_F(ClipTest, FingerprintsBuiltOnSmallerOnesEqualAFullDecodeByteForByte) {
    ASSERT_TRUE(test::makeClip(path("one-gop.mp4"), "testsrc2=size=320x240:rate=25:duration=6",
                               {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "150", "-pix_fmt", "yuv420p"}));
    // Groups of 5 pictures: the fast samples leave some groups of the verification samples unentered.
    ASSERT_TRUE(test::makeClip(path("short-gops.mp4"), "testsrc2=size=320x240:rate=25:duration=6",
                               {"-c:v", "libx264", "-preset", "veryfast", "-g", "5", "-keyint_min", "5", "-pix_fmt", "yuv420p"}));
    struct Case {
        const char* name;
        std::size_t upcomingBytes;
        bool verificationDecodes;
    };
    const std::vector<Case> cases{{"clip.mp4", 0, true},
                                  {"one-gop.mp4", 0, true},
                                  {"clip.mp4", std::size_t{1} << 20, false},
                                  {"one-gop.mp4", std::size_t{1} << 20, false},
                                  {"short-gops.mp4", std::size_t{1} << 20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.upcomingBytes > 0 ? " keeping upcoming samples" : ""));
        Extractor::Options options;
        options.upcomingSampleBytes = c.upcomingBytes;
        Extractor extractor(options);
        const VisualFingerprint probe = extractor.fingerprint(url(c.name), VisualFingerprintMode::probe, std::nullopt);
        const VisualFingerprint fast = extractor.fingerprint(url(c.name), VisualFingerprintMode::fast, probe);
        const std::int64_t afterFast = extractor.decodeTotals().framesDecoded;
        const VisualFingerprint verification = extractor.fingerprint(url(c.name), VisualFingerprintMode::verification, fast);
        ASSERT_EQ(verification.frames.size(), 48u);
        EXPECT_EQ(fast, Extractor().fingerprint(url(c.name), VisualFingerprintMode::fast, std::nullopt));
        EXPECT_EQ(verification, Extractor().fingerprint(url(c.name), VisualFingerprintMode::verification, std::nullopt));
        EXPECT_EQ(extractor.decodeTotals().framesDecoded > afterFast, c.verificationDecodes);
    }
}

// The pictures of a fingerprint are made in the memory of those hashed before, larger ones' too:
// clips of other sizes fingerprinted in turn give what an extractor that keeps no memory gives. The
// memory is kept until the work ends (forgetUpcomingSamples), and never past the options' bytes.
TEST_F(ClipTest, PicturesMadeInTheMemoryOfEarlierOnesGiveTheSameFingerprints) {
    ASSERT_TRUE(test::makeClip(path("pooled-small.mp4"), "testsrc2=size=160x120:rate=25:duration=4",
                               {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
    Extractor::Options unpooled;
    unpooled.pooledPictureBytes = 0;
    Extractor::Options small;
    small.pooledPictureBytes = std::size_t{1} << 20;
    Extractor pooled(small);
    for (const char* name : {"clip.mp4", "pooled-small.mp4", "clip.mp4", "pooled-small.mp4"}) {
        for (const auto mode : {VisualFingerprintMode::probe, VisualFingerprintMode::fast}) {
            SCOPED_TRACE(std::string(name) + (mode == VisualFingerprintMode::fast ? " fast" : " probe"));
            EXPECT_EQ(pooled.fingerprint(url(name), mode, std::nullopt),
                      Extractor(unpooled).fingerprint(url(name), mode, std::nullopt));
            EXPECT_GT(pooled.pooledPictureBytes(), 0u);
            EXPECT_LE(pooled.pooledPictureBytes(), small.pooledPictureBytes);
        }
    }
    pooled.forgetUpcomingSamples();
    EXPECT_EQ(pooled.pooledPictureBytes(), 0u);
}

// Samples answered on the way serve only the next fingerprint of the same, unchanged file built on
// the frames they were kept with; any other request decodes.
TEST_F(ClipTest, SamplesAnsweredOnTheWayServeOnlyTheSameFileBuiltOnTheSameFrames) {
    const std::string source = "testsrc2=size=320x240:rate=25:duration=6";
    const std::vector<std::string> oneGop{"-c:v", "libx264", "-preset", "veryfast", "-g", "150", "-pix_fmt", "yuv420p"};
    Extractor::Options options;
    options.upcomingSampleBytes = std::size_t{1} << 20;
    const auto fastWithoutItsFirstFrame = [](VisualFingerprint fast) {
        fast.frames.erase(fast.frames.begin());
        return fast;
    };
    struct Case {
        const char* name;
        // Between the fast and the verification fingerprint: what happens to the file, and which
        // stored fingerprint the verification is built on.
        std::function<void(const std::filesystem::path&)> change;
        std::function<std::optional<VisualFingerprint>(const VisualFingerprint&)> stored;
    };
    const std::vector<Case> cases{
        {"rewritten.mp4",
         [&](const std::filesystem::path& file) {
             ASSERT_TRUE(test::makeClip(file, "testsrc=size=320x240:rate=25:duration=5", oneGop));
         },
         [](const VisualFingerprint& fast) { return fast; }},
        {"other-frames.mp4", [](const std::filesystem::path&) {}, fastWithoutItsFirstFrame},
        {"nothing-stored.mp4", [](const std::filesystem::path&) {},
         [](const VisualFingerprint&) { return std::optional<VisualFingerprint>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::makeClip(path(c.name), source + ":duration=6", oneGop));
        Extractor extractor(options);
        const VisualFingerprint fast = extractor.fingerprint(url(c.name), VisualFingerprintMode::fast, std::nullopt);
        c.change(path(c.name));
        const std::optional<VisualFingerprint> stored = c.stored(fast);
        const std::int64_t before = extractor.decodeTotals().framesDecoded;
        const VisualFingerprint verification = extractor.fingerprint(url(c.name), VisualFingerprintMode::verification, stored);
        EXPECT_GT(extractor.decodeTotals().framesDecoded, before);
        EXPECT_EQ(verification, Extractor().fingerprint(url(c.name), VisualFingerprintMode::verification, stored));
    }
}

// The samples a fast fingerprint kept for the verification are let go when its owner says so, also
// through the back end that falls back to another: nothing stays, and the verification decodes.
TEST_F(ClipTest, ForgottenUpcomingSamplesAreGoneAndTheVerificationDecodesAgain) {
    ASSERT_TRUE(test::makeClip(path("forgotten.mp4"), "testsrc2=size=320x240:rate=25:duration=6",
                               {"-c:v", "libx264", "-preset", "veryfast", "-g", "150", "-pix_fmt", "yuv420p"}));
    Extractor::Options options;
    options.upcomingSampleBytes = std::size_t{1} << 20;
    for (const bool forget : {false, true}) {
        SCOPED_TRACE(forget ? "forgotten" : "kept");
        const auto primary = std::make_shared<Extractor>(options);
        FallbackVideoContentExtractor extractor(primary, std::make_shared<test::FakeVideoContentExtractor>("ffmpeg"));
        const VisualFingerprint fast = extractor.fingerprint(url("forgotten.mp4"), VisualFingerprintMode::fast, std::nullopt);
        ASSERT_EQ(primary->upcomingSampleCount(), 1u);
        if (forget) extractor.forgetUpcomingSamples();
        EXPECT_EQ(primary->upcomingSampleCount(), forget ? 0u : 1u);
        const std::int64_t before = primary->decodeTotals().framesDecoded;
        const VisualFingerprint verification =
            extractor.fingerprint(url("forgotten.mp4"), VisualFingerprintMode::verification, fast);
        EXPECT_EQ(primary->decodeTotals().framesDecoded > before, forget);
        EXPECT_EQ(primary->upcomingSampleCount(), 0u);
        EXPECT_EQ(verification, Extractor().fingerprint(url("forgotten.mp4"), VisualFingerprintMode::verification, fast));
    }
}

// A fast fingerprint answers the verification samples on its way only while the kept answers have
// room for them: once they are full, what they hold stays and serves, and a further file hashes only
// its own samples, its verification decoding them.
TEST_F(ClipTest, SamplesAreAnsweredAheadOnlyWhileThereIsRoomToKeepThem) {
    const std::vector<std::string> oneGop{"-c:v", "libx264", "-preset", "veryfast", "-g", "150", "-pix_fmt", "yuv420p"};
    for (const char* name : {"room-1.mp4", "room-2.mp4"}) {
        ASSERT_TRUE(test::makeClip(path(name), "testsrc2=size=320x240:rate=25:duration=6", oneGop));
    }
    const auto keyOf = [](const char* name) {
        return UpcomingSampleCache::FileKey{path(name).string(), 0, 0, 0, 0};
    };
    Extractor::Options options;
    // Room for the 24 verification samples of one file, not of two.
    options.upcomingSampleBytes = UpcomingSampleCache::Entry::bytesOf(keyOf("room-1.mp4"), 24, 1024) * 3 / 2;
    Extractor extractor(options);
    struct Step {
        const char* name;
        std::int64_t hashed;
    };
    const std::vector<Step> fastSteps{{"room-1.mp4", 48}, {"room-2.mp4", 24}};
    std::vector<VisualFingerprint> fasts;
    for (const auto& step : fastSteps) {
        SCOPED_TRACE(step.name);
        const std::int64_t before = extractor.decodeTotals().picturesHashed;
        fasts.push_back(extractor.fingerprint(url(step.name), VisualFingerprintMode::fast, std::nullopt));
        EXPECT_EQ(extractor.decodeTotals().picturesHashed - before, step.hashed);
        EXPECT_EQ(extractor.upcomingSampleCount(), 1u);
    }
    const std::vector<Step> verificationSteps{{"room-1.mp4", 0}, {"room-2.mp4", 24}};
    for (std::size_t i = 0; i < verificationSteps.size(); ++i) {
        const auto& step = verificationSteps[i];
        SCOPED_TRACE(step.name);
        const std::int64_t before = extractor.decodeTotals().picturesHashed;
        const VisualFingerprint verification =
            extractor.fingerprint(url(step.name), VisualFingerprintMode::verification, fasts[i]);
        EXPECT_EQ(extractor.decodeTotals().picturesHashed - before, step.hashed);
        EXPECT_EQ(verification, Extractor().fingerprint(url(step.name), VisualFingerprintMode::verification, std::nullopt));
    }
    EXPECT_EQ(extractor.upcomingSampleCount(), 0u);
}

// Fingerprints stored before samples were taken on the video's own timeline: a file whose video
// starts with the file keeps its frames (none decoded, none dropped), one whose video starts later is
// read again.
TEST_F(ClipTest, AFingerprintStoredOnTheFilesTimelineIsReadAgainOnlyWhereTheVideoStartsLater) {
    ASSERT_TRUE(test::makeClipWithSound(path("sound.mp4"), "testsrc2=size=320x240:rate=25", 6));
    ASSERT_TRUE(test::makeRemuxWithEarlierSound(path("sound.mp4"), path("sound-first.mkv"), 0.3));
    const auto decodedFrames = [] { return ScanPerformanceMonitor::shared().currentSnapshot().frameExtractionFrames; };
    Extractor extractor;
    for (const char* name : {"sound.mp4", "sound-first.mkv"}) {
        SCOPED_TRACE(name);
        const VisualFingerprint fresh = extractor.fingerprint(url(name), VisualFingerprintMode::fast, std::nullopt);
        EXPECT_TRUE(fresh.onVideoTimeline);
        EXPECT_TRUE(fresh.isCurrentAlgorithm());
        ASSERT_EQ(fresh.frames.size(), 24u);

        // As stored before: marked hashes show whether a frame was carried over.
        VisualFingerprint stored = fresh;
        stored.onVideoTimeline = false;
        for (auto& frame : stored.frames) frame.hash = 42;
        EXPECT_FALSE(stored.isCurrentAlgorithm());

        const std::int64_t start = decodedFrames();
        const VisualFingerprint checked = extractor.fingerprint(url(name), VisualFingerprintMode::probe, stored);
        EXPECT_TRUE(checked.isCurrentAlgorithm());
        if (std::string(name) == "sound.mp4") {
            EXPECT_EQ(decodedFrames() - start, 0);
            EXPECT_EQ(checked.requestedSamples, 24) << "the stored frames are all kept";
            EXPECT_EQ(checked.frames, stored.frames);
        } else {
            EXPECT_EQ(decodedFrames() - start, 5);
            EXPECT_EQ(checked.requestedSamples, 5);
            for (const auto& frame : checked.frames) EXPECT_NE(frame.hash, 42u) << frame.position;
        }
    }
}

TEST_F(ClipTest, FramesAreDecodedNearTheirPositionsAndMatchAFreshDecode) {
    Extractor extractor;
    const VisualFingerprint fast = extractor.fingerprint(url("clip.mp4"), VisualFingerprintMode::fast, std::nullopt);
    const VisualFingerprint again = Extractor().fingerprint(url("clip.mp4"), VisualFingerprintMode::fast, std::nullopt);
    EXPECT_EQ(fast, again); // decoding is deterministic
    const double tolerance = Extractor::frameTolerance(fast.duration);
    for (const auto& frame : fast.frames) {
        EXPECT_LE(std::fabs(frame.time - frame.position * fast.duration), tolerance + 1e-9) << frame.position;
        ASSERT_TRUE(frame.grayBytes.has_value());
        EXPECT_EQ(frame.grayBytes->size(), 1024u);
        EXPECT_TRUE(frame.isInformative());
    }
    // Within a batch the decoder runs forward instead of seeking for every frame.
    EXPECT_LT(extractor.decodeTotals().seeks, 24);
}

TEST_F(ClipTest, ABlackVideoGivesAFingerprintWithoutFrames) {
    ASSERT_TRUE(test::makeClip(path("black.mp4"), "color=c=black:size=320x240:rate=25:duration=2", {"-c:v", "libx264", "-preset", "ultrafast"}));
    const auto fingerprint = Extractor().fingerprint(url("black.mp4"), VisualFingerprintMode::probe, std::nullopt);
    EXPECT_TRUE(fingerprint.frames.empty());
    EXPECT_EQ(fingerprint.requestedSamples, 5);
}

TEST_F(ClipTest, CancellationStopsAFingerprintWithoutReportingFrames) {
    const auto calls = [] { return ScanPerformanceMonitor::shared().currentSnapshot().frameExtractionCalls; };
    const std::int64_t before = calls();
    std::stop_source source;
    source.request_stop();
    cancellation::Scope scope(source.get_token());
    EXPECT_THROW(Extractor().fingerprint(url("clip.mp4"), VisualFingerprintMode::probe, std::nullopt), CancellationError);
    EXPECT_EQ(calls(), before);
}

TEST_F(ClipTest, ThumbnailFitsTheBoxWithoutEnlarging) {
    Extractor extractor;
    const Bitmap small = extractor.thumbnail(url("clip.mp4"), 1.0, {240, 160});
    EXPECT_EQ(small.width(), 240);
    EXPECT_EQ(small.height(), 135);
    EXPECT_EQ(small.format(), PixelFormat::rgb24);
    const Bitmap full = extractor.thumbnail(url("clip.mp4"), 1.0, {4000, 4000});
    EXPECT_EQ(full.width(), 640);
    EXPECT_EQ(full.height(), 360);
    EXPECT_THROW(extractor.thumbnail(url("missing.mp4"), 1.0, {240, 160}), MediaError);
}

// ---- metadata ----

TEST_F(ClipTest, MetadataOfClips) {
    struct Case {
        std::string name;
        std::string source;
        std::vector<std::string> options;
        std::int64_t width;
        std::int64_t height;
        std::string codec;
        double frameRate;
        bool hasBitrate;
    };
    const std::vector<Case> cases{
        {"plain.mp4", "testsrc2=size=320x240:rate=25:duration=2", {"-c:v", "libx264", "-preset", "ultrafast"}, 320, 240, "h264", 25, true},
        // Matroska and WebM state no bit rate per stream: the container's stands in.
        {"no-stream-bitrate.mkv", "testsrc2=size=320x240:rate=24:duration=2", {"-c:v", "libx264", "-preset", "ultrafast"}, 320, 240, "h264", 24, true},
        {"hevc10.mp4", "testsrc2=size=320x240:rate=25:duration=2",
         {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le", "-x265-params", "log-level=error"}, 320, 240, "hevc", 25, true},
        {"vp9.webm", "testsrc2=size=320x240:rate=25:duration=2", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}, 320, 240,
         "vp9", 25, true},
    };
    Extractor extractor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::makeClip(path(c.name), c.source, c.options));
        if (c.name == "plain.mp4") {
            // The same stream shown a quarter turn: the displayed size swaps.
            ASSERT_TRUE(test::makeQuarterTurnCopy(path("plain.mp4"), path("turned.mp4")));
            const VideoMetadata turned = extractor.metadata(url("turned.mp4"));
            EXPECT_EQ(turned.width, 240);
            EXPECT_EQ(turned.height, 320);
        }
        const VideoMetadata m = extractor.metadata(url(c.name));
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.codec, c.codec);
        EXPECT_DOUBLE_EQ(m.frameRate, c.frameRate);
        EXPECT_EQ(m.bitrate.has_value(), c.hasBitrate);
        if (m.bitrate) {
            EXPECT_GT(*m.bitrate, 0);
        }
        EXPECT_NEAR(m.duration, 2.0, 0.1);
        EXPECT_EQ(m.fileSize, static_cast<std::int64_t>(std::filesystem::file_size(path(c.name))));
        ASSERT_TRUE(m.contentModificationDate.has_value());
        struct stat st {};
        ASSERT_EQ(::stat(path(c.name).c_str(), &st), 0);
        EXPECT_NEAR(m.contentModificationDate->secondsSince1970(),
                    static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9, 1e-6);
        // Every clip decodes into a full fingerprint.
        EXPECT_EQ(extractor.fingerprint(url(c.name), VisualFingerprintMode::probe, std::nullopt).frames.size(), 5u);
    }
}

TEST_F(ClipTest, QuarterTurnedClipsDecodeUpright) {
    // A red block in one corner of the stored picture lands in the same corner as in the picture
    // ffmpeg shows (it turns frames upright by the display matrix).
    ASSERT_TRUE(test::makeClip(path("corner.mp4"),
                               "color=c=blue:size=320x240:rate=25:duration=2,drawbox=x=0:y=0:w=80:h=60:color=red:t=fill",
                               {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
    ASSERT_TRUE(test::makeQuarterTurnCopy(path("corner.mp4"), path("corner-turned.mp4")));
    ASSERT_TRUE(test::runFfmpeg({"-ss", "1", "-i", path("corner-turned.mp4").string(), "-frames:v", "1", "-f", "rawvideo",
                                 "-pix_fmt", "rgb24", path("shown.rgb").string()}));
    std::ifstream shownFile(path("shown.rgb"), std::ios::binary);
    const std::vector<std::uint8_t> shownBytes((std::istreambuf_iterator<char>(shownFile)), std::istreambuf_iterator<char>());
    ASSERT_EQ(shownBytes.size(), 240u * 320u * 3u);
    const Bitmap shown(240, 320, PixelFormat::rgb24, shownBytes);

    const Bitmap image = Extractor().thumbnail(url("corner-turned.mp4"), 1.0, {360, 360});
    ASSERT_EQ(image.width(), 240);
    ASSERT_EQ(image.height(), 320);
    const auto isRed = [](const Bitmap& b, int x, int y) {
        const std::uint8_t* p = b.row(y) + static_cast<std::size_t>(x) * 3;
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    };
    int redCorners = 0;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{20, 20}, {220, 20}, {20, 300}, {220, 300}}) {
        EXPECT_EQ(isRed(image, x, y), isRed(shown, x, y)) << x << "," << y;
        redCorners += isRed(image, x, y) ? 1 : 0;
    }
    EXPECT_EQ(redCorners, 1);
}

TEST_F(ClipTest, UnreadableFilesGiveClearErrors) {
    Extractor extractor;
    // Audio only: no video track.
    ASSERT_TRUE(test::makeClip(path("audio.m4a"), "sine=frequency=440:duration=1", {"-c:a", "aac"}));
    try {
        extractor.metadata(url("audio.m4a"));
        ADD_FAILURE() << "no error";
    } catch (const VisualFingerprintError& error) {
        EXPECT_EQ(error.errorCase(), VisualFingerprintError::Case::noVideoTrack);
        EXPECT_STREQ(error.what(), "No video track found in audio.m4a.");
    }
    EXPECT_THROW(extractor.fingerprint(url("audio.m4a"), VisualFingerprintMode::probe, std::nullopt),
                 VisualFingerprintError);

    // Garbage, and a copy cut off before its index.
    {
        std::ofstream garbage(path("garbage.mp4"), std::ios::binary);
        for (int i = 0; i < 100000; ++i) garbage.put(static_cast<char>((i * 7919) % 251));
    }
    const auto size = std::filesystem::file_size(path("clip.mp4"));
    std::filesystem::copy_file(path("clip.mp4"), path("truncated.mp4"));
    std::filesystem::resize_file(path("truncated.mp4"), size / 2);
    for (const char* name : {"garbage.mp4", "truncated.mp4"}) {
        SCOPED_TRACE(name);
        try {
            extractor.metadata(url(name));
            ADD_FAILURE() << "no error";
        } catch (const MediaError& error) {
            EXPECT_EQ(error.kind(), MediaError::Kind::notAVideo);
            EXPECT_EQ(std::string(error.what()), std::string(name) + " is not a video.");
        }
        EXPECT_THROW(extractor.fingerprint(url(name), VisualFingerprintMode::probe, std::nullopt), MediaError);
    }
}

TEST_F(ClipTest, CorruptedFilesGiveAResultOrAnErrorOfTheBackEnd) {
    // Bytes overwritten at spread-out places of an MP4 and an MKV copy, header and index included:
    // every file ends in a fingerprint or in one of the back end's errors, never in a crash or hang.
    ASSERT_TRUE(test::runFfmpeg({"-i", path("clip.mp4").string(), "-c", "copy", path("clip.mkv").string()}));
    Extractor extractor;
    int results = 0;
    for (const char* name : {"clip.mp4", "clip.mkv"}) {
        const auto size = std::filesystem::file_size(path(name));
        for (int i = 0; i < 8; ++i) {
            const std::string damagedName = "damaged-" + std::to_string(i) + "-" + name;
            std::filesystem::copy_file(path(name), path(damagedName));
            {
                std::fstream file(path(damagedName), std::ios::in | std::ios::out | std::ios::binary);
                const auto offset = static_cast<std::streamoff>(i == 0 ? 0 : size * static_cast<std::uintmax_t>(i) / 8);
                file.seekp(offset);
                for (int j = 0; j < 64; ++j) file.put(static_cast<char>((j * 37 + i) & 0xFF));
            }
            SCOPED_TRACE(damagedName);
            try {
                const auto fingerprint = extractor.fingerprint(url(damagedName), VisualFingerprintMode::probe, std::nullopt);
                EXPECT_LE(fingerprint.frames.size(), 5u);
                ++results;
            } catch (const VisualFingerprintError&) {
            } catch (const MediaError&) {
            }
        }
    }
    // Damage inside the picture data leaves most files readable.
    EXPECT_GE(results, 8);
}

// A fast-start copy whose data is cut off still states the whole duration, and so does a Matroska
// remux whose sound starts first (whose video's length is checked against its last packets, which
// end at the cut). However few of the sample points lie after the cut, the file looks damaged or
// incomplete in every mode: a cut copy is never compared by its pictures.
TEST_F(ClipTest, ACopyCutShortLooksDamagedHoweverLittleIsMissing) {
    if (!std::filesystem::exists(path("faststart.mp4"))) {
        ASSERT_TRUE(test::runFfmpeg({"-i", path("clip.mp4").string(), "-c", "copy", "-movflags", "+faststart",
                                     path("faststart.mp4").string()}));
    }
    if (!std::filesystem::exists(path("sound-first.mkv"))) {
        ASSERT_TRUE(test::makeClipWithSound(path("with-sound.mp4"), "testsrc2=size=320x240:rate=25", 6));
        ASSERT_TRUE(test::makeRemuxWithEarlierSound(path("with-sound.mp4"), path("sound-first.mkv"), 0.3));
    }
    for (const std::string source : {"faststart.mp4", "sound-first.mkv"}) {
        for (const int kept : {50, 75, 90}) {
            const std::string name = "kept-" + std::to_string(kept) + "-" + source;
            SCOPED_TRACE(name);
            std::filesystem::copy_file(path(source), path(name), std::filesystem::copy_options::overwrite_existing);
            std::filesystem::resize_file(path(name), std::filesystem::file_size(path(source)) *
                                                         static_cast<std::uintmax_t>(kept) / 100);
            for (const auto mode : {VisualFingerprintMode::probe, VisualFingerprintMode::fast, VisualFingerprintMode::verification}) {
                const std::int64_t samples = sampleCount(mode);
                try {
                    Extractor().fingerprint(url(name), mode, std::nullopt);
                    ADD_FAILURE() << samples << " samples gave a fingerprint";
                } catch (const VisualFingerprintError& error) {
                    EXPECT_EQ(error.errorCase(), VisualFingerprintError::Case::damaged);
                    const std::string text = error.what();
                    EXPECT_TRUE(text.starts_with(name + " looks damaged or incomplete: only ")) << text;
                    EXPECT_NE(text.find(" of " + std::to_string(samples) + " sample points could be read."), std::string::npos)
                        << text;
                }
            }
        }
    }
}

// What a damaged file gave is carried by the error; handed back as the fingerprint to reuse, it
// answers with the same verdict without opening the file, for its own sample count or fewer.
TEST_F(ClipTest, ADamagedFileIsJudgedAgainFromWhatItGaveWithoutDecoding) {
    if (!std::filesystem::exists(path("faststart.mp4"))) {
        ASSERT_TRUE(test::runFfmpeg({"-i", path("clip.mp4").string(), "-c", "copy", "-movflags", "+faststart",
                                     path("faststart.mp4").string()}));
    }
    std::filesystem::copy_file(path("faststart.mp4"), path("cut-once.mp4"), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(path("cut-once.mp4"), std::filesystem::file_size(path("faststart.mp4")) * 3 / 4);
    const auto calls = [] { return ScanPerformanceMonitor::shared().currentSnapshot().frameExtractionCalls; };
    const auto verdict = [&](VisualFingerprintMode mode, const std::optional<VisualFingerprint>& reusing) {
        try {
            Extractor().fingerprint(url("cut-once.mp4"), mode, reusing);
        } catch (const VisualFingerprintError& error) {
            EXPECT_EQ(error.errorCase(), VisualFingerprintError::Case::damaged);
            return std::make_pair(std::string(error.what()), error.framesRead() ? std::optional(*error.framesRead()) : std::nullopt);
        }
        ADD_FAILURE() << "no error";
        return std::make_pair(std::string(), std::optional<VisualFingerprint>());
    };

    const auto [text, read] = verdict(VisualFingerprintMode::fast, std::nullopt);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->damage.has_value());
    EXPECT_EQ(read->damage->requestedCount, 24);
    EXPECT_LT(read->damage->readCount, 24);
    EXPECT_EQ(static_cast<std::int64_t>(read->frames.size()), read->damage->readCount);
    EXPECT_EQ(Json(*read).get<VisualFingerprint>(), *read) << "kept in the cache as it is";

    for (const auto mode : {VisualFingerprintMode::fast, VisualFingerprintMode::probe}) {
        const std::int64_t before = calls();
        const auto [again, readAgain] = verdict(mode, read);
        EXPECT_EQ(again, text);
        EXPECT_EQ(readAgain, read);
        EXPECT_EQ(calls(), before) << "nothing decoded";
    }
    // More samples than were read before: the file is read for them.
    const std::int64_t before = calls();
    verdict(VisualFingerprintMode::verification, read);
    EXPECT_GT(calls(), before);
}

// A video that ends before its audio is complete, however long the sound runs on: the points after
// its last picture give no frame, and no sign of damage either.
TEST_F(ClipTest, AVideoEndingBeforeItsAudioIsNotTakenForACutCopy) {
    for (const int soundSeconds : {6, 12}) {
        SCOPED_TRACE(soundSeconds);
        const std::string name = "longer-audio-" + std::to_string(soundSeconds) + ".mp4";
        ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=5", "-f", "lavfi", "-i",
                                     "sine=frequency=440:duration=" + std::to_string(soundSeconds), "-c:v", "libx264",
                                     "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path(name).string()}));
        for (const auto mode : {VisualFingerprintMode::probe, VisualFingerprintMode::fast, VisualFingerprintMode::verification}) {
            const auto fingerprint = Extractor().fingerprint(url(name), mode, std::nullopt);
            EXPECT_NEAR(fingerprint.duration, soundSeconds, 0.1);
            for (const auto& frame : fingerprint.frames) EXPECT_LT(frame.position * soundSeconds, 5.1) << sampleCount(mode);
            EXPECT_LT(fingerprint.frames.size(), static_cast<std::size_t>(sampleCount(mode))) << "the points after the video";
            EXPECT_GE(fingerprint.frames.size(), static_cast<std::size_t>(sampleCount(mode) * 5 / soundSeconds - 1));
            EXPECT_EQ(fingerprint.unreadableSamples, 0);
            EXPECT_FALSE(fingerprint.damage.has_value());
        }
    }
    // A damage verdict kept from when the points after the pictures counted as unread is judged again;
    // one judged since stands without decoding.
    VisualFingerprint kept = Extractor().fingerprint(url("longer-audio-12.mp4"), VisualFingerprintMode::probe, std::nullopt);
    kept.damage = VisualFingerprint::Damage{2, 5, false};
    EXPECT_FALSE(Extractor().fingerprint(url("longer-audio-12.mp4"), VisualFingerprintMode::probe, kept).damage);
    kept.damage->withinPictures = true;
    EXPECT_THROW(Extractor().fingerprint(url("longer-audio-12.mp4"), VisualFingerprintMode::probe, kept),
                 VisualFingerprintError);
}

// Each file has an overall time budget besides the per-request one; a fingerprint past it is tried
// once more within the budget of a second try, and past that too fails as timed out, a passing
// failure, instead of being decoded on.
TEST_F(ClipTest, AFileOverItsBudgetTimesOut) {
    Extractor::Options options;
    options.fileBudget = std::chrono::milliseconds(0);
    options.retryFileBudget = std::chrono::milliseconds(0);
    Extractor extractor(options);
    try {
        extractor.fingerprint(url("clip.mp4"), VisualFingerprintMode::fast, std::nullopt);
        ADD_FAILURE() << "no error";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Kind::timedOut) << error.what();
    }
    EXPECT_EQ(Extractor::Options{}.fileBudget, std::chrono::minutes(5));
}

// A healthy file whose sound goes on a little after the last picture: the sample points past the
// picture give nothing, but too few to call the file damaged, and a re-encode of it still matches.
TEST_F(ClipTest, AudioOutlastingThePictureByALittleStillMatches) {
    const auto original = path("longer-sound.mp4");
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=8", "-f", "lavfi", "-i",
                                 "sine=frequency=300:duration=8.5", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                                 "aac", original.string()}));
    const auto reencode = path("longer-sound-reencoded.mp4");
    ASSERT_TRUE(test::runFfmpeg({"-i", original.string(), "-c:v", "libx264", "-preset", "ultrafast", "-crf", "30",
                                 "-c:a", "copy", reencode.string()}));
    Extractor extractor;
    const auto a = extractor.fingerprint(FileURL::fromPath(original), VisualFingerprintMode::fast, std::nullopt);
    const auto b = extractor.fingerprint(FileURL::fromPath(reencode), VisualFingerprintMode::fast, std::nullopt);
    EXPECT_GT(a.duration, 8.2);
    EXPECT_GE(a.frames.size(), 20u);
    EXPECT_LT(a.frames.size(), 24u) << "the points past the picture give no frame";
    const auto score = MatchEngine::score(a, b);
    EXPECT_GE(score.comparedPairs, 20);
    EXPECT_GE(score.visual, 0.96);
}

// Mean frame similarity over the frames both fingerprints hold at the same position key: gray
// pictures compared by their summed absolute difference, max(0, 1 - sum / 262144).
double visualScore(const VisualFingerprint& left, const VisualFingerprint& right) {
    std::map<std::int64_t, FrameHash> byKey;
    for (const auto& frame : left.usefulFrames()) byKey[Extractor::positionKey(frame.position)] = frame;
    double sum = 0;
    int pairs = 0;
    for (const auto& frame : right.usefulFrames()) {
        const auto it = byKey.find(Extractor::positionKey(frame.position));
        if (it == byKey.end() || !frame.hasGrayBytes() || !it->second.hasGrayBytes()) continue;
        std::int64_t difference = 0;
        for (std::size_t i = 0; i < 1024; ++i) difference += std::abs(int((*frame.grayBytes)[i]) - int((*it->second.grayBytes)[i]));
        sum += std::max(0.0, 1.0 - static_cast<double>(difference) / 262144.0);
        ++pairs;
    }
    return pairs == 0 ? 0 : sum / pairs;
}

TEST_F(ClipTest, LetterboxedHalfSizeAndReencodedCopiesLookTheSame) {
    const auto copy = [&](const std::string& name, std::vector<std::string> options) {
        std::vector<std::string> arguments{"-i", path("clip.mp4").string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(path(name).string());
        return test::runFfmpeg(arguments);
    };
    ASSERT_TRUE(copy("letterboxed.mp4", {"-vf", "pad=640:480:0:60:black", "-c:v", "libx264", "-preset", "ultrafast"}));
    ASSERT_TRUE(copy("half.mp4", {"-vf", "scale=320:180", "-c:v", "libx264", "-preset", "ultrafast"}));
    ASSERT_TRUE(copy("reencoded.mkv", {"-c:v", "mpeg4", "-q:v", "5"}));

    Extractor extractor;
    const auto original = extractor.fingerprint(url("clip.mp4"), VisualFingerprintMode::fast, std::nullopt);
    ASSERT_EQ(original.usefulFrames().size(), 24u);
    for (const char* name : {"letterboxed.mp4", "half.mp4", "reencoded.mkv"}) {
        const auto other = extractor.fingerprint(url(name), VisualFingerprintMode::fast, std::nullopt);
        EXPECT_EQ(other.usefulFrames().size(), 24u) << name;
        EXPECT_GE(visualScore(original, other), 0.96) << name;
    }
    // A different clip does not.
    ASSERT_TRUE(test::makeClip(path("other.mp4"), "testsrc=size=640x360:rate=25:duration=6", {"-c:v", "libx264", "-preset", "ultrafast"}));
    const auto different = extractor.fingerprint(url("other.mp4"), VisualFingerprintMode::fast, std::nullopt);
    EXPECT_LT(visualScore(original, different), 0.9);
}

} // namespace
} // namespace veradon
