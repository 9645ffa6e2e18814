// The scanner over real clips made by ffmpeg at test time and the in-process libav back end.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "core/scanner/VideoScanner.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "core/store/FingerprintStore.hpp"
#include "support/StoreTestSupport.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/image/Bitmap.hpp"
#include "platform/log/Log.hpp"
#include "support/FfmpegClips.hpp"
#include "support/CapturedLog.hpp"
#include "support/FakeVideoContentExtractor.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using veradon::test::TempDir;
using veradon::test::valueOf;

namespace {

struct ExpectedClip {
    std::int64_t width;
    std::int64_t height;
    std::string codec;
    double frameRate;
};

// Clips of several codecs and containers, an audio-only file, a garbage file and a black clip,
// made once for the whole suite.
class ScannerOnClips : public ::testing::Test {
protected:
    static inline std::unique_ptr<TempDir> clips;
    static inline std::string failedClip;

    static std::filesystem::path library() { return std::filesystem::canonical(clips->path()) / "Library"; }

    static void SetUpTestSuite() {
        if (veradon::test::ffmpegProgram().empty()) return;
        clips = std::make_unique<TempDir>();
        const auto out = [](const char* name) { return clips->path() / "Library" / name; };
        std::filesystem::create_directories(clips->path() / "Library");
        struct Make {
            const char* name;
            std::string source;
            std::vector<std::string> options;
        };
        const std::vector<Make> makes{
            {"h264.mp4", "testsrc2=size=320x240:rate=25:duration=2", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
            {"hevc.mkv", "testsrc2=size=256x144:rate=30:duration=2",
             {"-c:v", "libx265", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p"}},
            {"mpeg4.avi", "testsrc2=size=176x144:rate=25:duration=2", {"-c:v", "mpeg4"}},
            {"vp8.webm", "testsrc2=size=160x120:rate=25:duration=2", {"-c:v", "libvpx", "-b:v", "200k"}},
            {"wmv2.wmv", "testsrc2=size=160x120:rate=25:duration=2", {"-c:v", "wmv2"}},
            {"song.mp4", "sine=frequency=440:duration=2", {"-c:a", "aac"}},
            {"black.mp4", "color=black:size=160x120:rate=25:duration=2", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
        };
        for (const auto& make : makes) {
            if (!veradon::test::makeClip(out(make.name), make.source, make.options)) failedClip = make.name;
        }
        if (!veradon::test::makeQuarterTurnCopy(out("h264.mp4"), out("turned.mov"))) failedClip = "turned.mov";
        std::ofstream(out("garbage.mp4"), std::ios::binary) << std::string(4096, '\x5a') << "not a video at all";
    }
    static void TearDownTestSuite() { clips.reset(); }

    void SetUp() override {
        VERADON_REQUIRE_FFMPEG();
        ASSERT_EQ(failedClip, "") << "ffmpeg could not make " << failedClip;
    }

    veradon::test::CapturedLog log;
    TempDir dbDir;
    std::shared_ptr<FingerprintStore> store =
        std::make_shared<FingerprintStore>(FingerprintStore::databasePath(dbDir / "db"));
    // The libav back end, counting every call that opens a media file.
    std::shared_ptr<test::FakeVideoContentExtractor> extractor =
        test::FakeVideoContentExtractor::forwardingTo(std::make_shared<VisualFingerprintExtractor>());
    VideoScanner scanner{store, extractor};

    std::map<std::string, VideoAsset> byName(const std::vector<VideoAsset>& assets) {
        std::map<std::string, VideoAsset> map;
        for (const auto& a : assets) map.emplace(a.url.lastPathComponent(), a);
        return map;
    }
    std::string row(const std::string& name, const std::string& columns) {
        SQLiteDatabase raw(store->databaseURL());
        return valueOf(raw, "SELECT " + columns + " FROM fingerprints WHERE path = '" + (library() / name).string() + "';");
    }
};

} // namespace

TEST_F(ScannerOnClips, LoadsMetadataOfEveryContainerAndRecordsTheFailures) {
    const auto urls = scanner.discoverVideos({FileURL(library().string(), true)}, false, false).urls;
    ASSERT_EQ(urls.size(), 9u);

    std::vector<std::string> skipped;
    VideoScanner::MetadataCallbacks callbacks;
    callbacks.metadataSkipped = [&](const FileURL& url, const LibraryFileState& state, const ScanProgress&) {
        skipped.push_back(url.lastPathComponent() + " " + std::string(rawValue(state.status)));
    };
    const auto assets = byName(scanner.loadMetadata(urls, true, callbacks));
    EXPECT_EQ(extractor->callCount(), 9u);

    const std::map<std::string, ExpectedClip> expected{
        {"h264.mp4", {320, 240, "h264", 25}},  {"hevc.mkv", {256, 144, "hevc", 30}},
        {"mpeg4.avi", {176, 144, "mpeg4", 25}}, {"vp8.webm", {160, 120, "vp8", 25}},
        {"wmv2.wmv", {160, 120, "wmv2", 25}},   {"turned.mov", {240, 320, "h264", 25}},
        {"black.mp4", {160, 120, "h264", 25}},
    };
    ASSERT_EQ(assets.size(), expected.size());
    for (const auto& [name, clip] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(assets.contains(name));
        const VideoAsset& a = assets.at(name);
        EXPECT_EQ(a.metadata.width, clip.width);
        EXPECT_EQ(a.metadata.height, clip.height);
        EXPECT_EQ(a.metadata.codec, clip.codec);
        EXPECT_NEAR(a.metadata.duration, 2.0, 0.1);
        EXPECT_NEAR(a.metadata.frameRate, clip.frameRate, 0.01);
        // Matroska and WebM included, whose streams state none.
        EXPECT_GT(a.metadata.bitrate.value_or(0), 0);
        EXPECT_EQ(a.metadata.fileSize, static_cast<std::int64_t>(std::filesystem::file_size(a.url.fsPath())));
        EXPECT_EQ(a.id, VisualFingerprintExtractor::assetID(a.url, a.metadata));
        EXPECT_TRUE(a.fileIdentitySnapshot.has_value());
        EXPECT_EQ(row(name, "status || '|' || id"), "metadataOK|" + a.id);
    }

    // The audio-only file has no video track; the garbage file is corrupt. Both are logged and left out.
    EXPECT_EQ(row("song.mp4", "status || '|' || error_message"), "noVideo|No video track found in song.mp4.");
    EXPECT_EQ(row("garbage.mp4", "status"), "corrupt");
    EXPECT_NE(row("garbage.mp4", "error_message"), "NULL");
    for (const char* name : {"song.mp4", "garbage.mp4"}) {
        EXPECT_EQ(log.count("VideoScanner: Skipping video " + (library() / name).string() + ": "), 1)
            << name << " " << testing::PrintToString(log.lines());
    }
    EXPECT_TRUE(skipped.empty());

    // The second load of the unchanged folder takes everything from the cache: no file is opened,
    // the same assets come back and the two failures are skipped by their status.
    extractor->clearCalls();
    const auto again = byName(scanner.loadMetadata(urls, true, callbacks));
    EXPECT_EQ(extractor->callCount(), 0u);
    EXPECT_EQ(again, assets);
    EXPECT_EQ(skipped, (std::vector<std::string>{"garbage.mp4 corrupt", "song.mp4 noVideo"}));
}

TEST_F(ScannerOnClips, ABlackClipIsMarkedTooDarkAndSkippedOnTheNextScan) {
    const std::vector<FileURL> urls{FileURL((library() / "black.mp4").string()), FileURL((library() / "h264.mp4").string())};
    auto assets = byName(scanner.loadMetadata(urls, true));
    ASSERT_EQ(assets.size(), 2u);

    const VideoAsset probed = scanner.ensureProbeFingerprint(assets.at("h264.mp4"), true);
    EXPECT_EQ(probed.fastFingerprint.requestedSamples, 5);
    EXPECT_FALSE(probed.fastFingerprint.usefulFrames().empty());
    EXPECT_THROW(scanner.ensureProbeFingerprint(assets.at("black.mp4"), true), VideoScannerError);
    EXPECT_EQ(row("black.mp4", "status || '|' || fingerprint_version || '|' || error_message"),
              "tooDark|6|No useful visual frames were found.");

    // Next scan: both come from the cache, the probe fingerprint of the good clip with them; the
    // black clip is skipped without opening it.
    extractor->clearCalls();
    assets = byName(scanner.loadMetadata(urls, true));
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets.at("black.mp4").libraryStatus, LibraryFileStatus::tooDark);
    try {
        scanner.ensureProbeFingerprint(assets.at("black.mp4"), true);
        ADD_FAILURE() << "not skipped";
    } catch (const VideoScannerError& e) {
        EXPECT_EQ(e.errorCase(), VideoScannerError::Case::skipped);
        EXPECT_EQ(std::string(e.what()), "black.mp4 is marked tooDark.");
    }
    EXPECT_EQ(scanner.ensureProbeFingerprint(assets.at("h264.mp4"), true).fastFingerprint, probed.fastFingerprint);
    EXPECT_EQ(extractor->callCount(), 0u);

    // The fast and verification fingerprints build on the probe's frames.
    const VideoAsset fast = scanner.ensureFastFingerprint(assets.at("h264.mp4"), true);
    EXPECT_EQ(fast.fastFingerprint.requestedSamples, 24);
    const VideoAsset verified = scanner.ensureVerificationFingerprint(fast, true);
    EXPECT_EQ(verified.verificationFingerprint->requestedSamples, 48);
    EXPECT_EQ(extractor->callCount(), 2u);
}

// A row of an archive import holds the hash computed here and nothing the archive said (here, a
// duration of one second and a damaged file): the next load reads the file's metadata here and
// keeps the hash, so the file is not read whole again, and its fingerprints are still to be made.
TEST_F(ScannerOnClips, AFileImportedByItsHashIsReadHereAndKeepsTheHash) {
    const auto path = library() / "h264.mp4";
    std::ifstream in(path, std::ios::binary);
    const std::string hash = Sha256::hexDigest(std::string(std::istreambuf_iterator<char>(in), {}));
    ScanArchiveEntry entry;
    entry.originalPath = path.string();
    entry.asset.url = FileURL(path.string());
    entry.asset.exactHash = hash;
    entry.asset.metadata.duration = 1;
    entry.status = LibraryFileStatus::corrupt;
    const FileStatus status = FileStatus::read(path);
    entry.fileSize = status.size;
    entry.modifiedAt = status.modifiedAt;
    ScanArchive archive;
    archive.entries = {entry};
    ASSERT_EQ(store->importScanArchive(archive, {}, {}, {FileURL(library().string(), true)}).importedEntries, 1);

    const FileURL url(path.string());
    const auto loaded = scanner.loadMetadata({url}, true);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(extractor->callCount(), 1u) << "the metadata is read here";
    EXPECT_NEAR(loaded[0].metadata.duration, 2.0, 0.1);
    EXPECT_EQ(loaded[0].exactHash, hash);
    EXPECT_FALSE(loaded[0].hasProbeFingerprint());
    EXPECT_EQ(row("h264.mp4", "exact_hash"), hash);

    extractor->clearCalls();
    const auto again = scanner.loadMetadata({url}, true);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].exactHash, hash);
    EXPECT_EQ(extractor->callCount(), 0u) << "read once, then taken from the row";
}

// A row written before lengths were the video's own span holds the container's length (here a
// WMV's and an AVI's, longer by a pre-roll) and an empty fast fingerprint without the span's mark. The
// next load reads such a file again, once, and takes its length from the file; a row written since is
// taken as it stands, and so is a damaged file's kept fingerprint.
TEST_F(ScannerOnClips, RowsReadBeforeLengthsWereTheVideosOwnSpanAreReadAgainOnce) {
    std::vector<FileURL> urls;
    for (const char* name : {"wmv2.wmv", "mpeg4.avi", "vp8.webm", "h264.mp4"}) {
        urls.emplace_back((library() / name).string());
    }
    const auto read = byName(scanner.loadMetadata(urls, true));
    ASSERT_EQ(read.size(), 4u);
    for (const char* name : {"wmv2.wmv", "mpeg4.avi", "vp8.webm"}) {
        VideoAsset old = read.at(name);
        old.metadata.duration += 0.046;
        old.fastFingerprint = VisualFingerprint::empty(old.metadata.duration);
        old.fastFingerprint.onVideoTimeline = false;
        if (std::string(name) == "vp8.webm") old.fastFingerprint.damage = VisualFingerprint::Damage{0, 5};
        store->save(old, std::nullopt);
        const auto stored = store->cachedMetadataEntry(old.url);
        ASSERT_TRUE(stored && stored->asset()) << name;
        ASSERT_EQ(stored->asset()->metadata.duration, old.metadata.duration) << name;
        ASSERT_FALSE(stored->asset()->fastFingerprint.onVideoTimeline) << name;
    }

    extractor->clearCalls();
    const auto again = byName(scanner.loadMetadata(urls, true));
    std::vector<std::string> opened;
    for (const auto& call : extractor->calls()) opened.push_back(FileURL(call.path).lastPathComponent());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"mpeg4.avi", "wmv2.wmv"}));
    for (const char* name : {"wmv2.wmv", "mpeg4.avi"}) {
        EXPECT_EQ(again.at(name).metadata.duration, read.at(name).metadata.duration) << name;
    }

    extractor->clearCalls();
    const auto third = byName(scanner.loadMetadata(urls, true));
    EXPECT_EQ(extractor->callCount(), 0u);
    for (const char* name : {"wmv2.wmv", "mpeg4.avi"}) {
        EXPECT_EQ(third.at(name).metadata.duration, read.at(name).metadata.duration) << name;
    }
}

// A row written before a file's tracks were counted cannot tell a remux with subtitles or another
// language from a plain copy. The next load reads such a file again, once, and counts them.
TEST_F(ScannerOnClips, RowsWithoutCountedTracksAreReadAgainOnce) {
    std::vector<FileURL> urls;
    for (const char* name : {"hevc.mkv", "h264.mp4"}) urls.emplace_back((library() / name).string());
    const auto read = byName(scanner.loadMetadata(urls, true));
    ASSERT_EQ(read.size(), 2u);
    for (const auto& [name, asset] : read) {
        ASSERT_TRUE(asset.metadata.soundTracks && asset.metadata.subtitleTracks) << name;
        if (name == "h264.mp4") continue;
        VideoAsset old = asset;
        old.metadata.soundTracks.reset();
        old.metadata.subtitleTracks.reset();
        store->saveMetadata(old);
    }

    extractor->clearCalls();
    const auto again = byName(scanner.loadMetadata(urls, true));
    std::vector<std::string> opened;
    for (const auto& call : extractor->calls()) opened.push_back(FileURL(call.path).lastPathComponent());
    EXPECT_EQ(opened, std::vector<std::string>{"hevc.mkv"});
    EXPECT_EQ(again.at("hevc.mkv").metadata.soundTracks, read.at("hevc.mkv").metadata.soundTracks);
    EXPECT_EQ(again.at("hevc.mkv").metadata.subtitleTracks, read.at("hevc.mkv").metadata.subtitleTracks);

    extractor->clearCalls();
    scanner.loadMetadata(urls, true);
    EXPECT_EQ(extractor->callCount(), 0u);
}

// A row the reader wrote when it took only the stream's bit rate holds none for a Matroska, WebM or
// WMV file. The next load reads such a file again, once, and keeps what the row knew besides.
TEST_F(ScannerOnClips, MatroskaRowsWithoutABitRateAreReadAgainOnce) {
    std::vector<FileURL> urls;
    for (const char* name : {"hevc.mkv", "vp8.webm", "wmv2.wmv", "h264.mp4"}) urls.emplace_back((library() / name).string());
    const auto read = byName(scanner.loadMetadata(urls, true));
    ASSERT_EQ(read.size(), 4u);
    std::map<std::string, VisualFingerprint> probes;
    for (const auto& [name, asset] : read) {
        ASSERT_TRUE(asset.metadata.bitrate) << name;
        probes[name] = scanner.ensureProbeFingerprint(asset, true).fastFingerprint;
        VideoAsset old = asset;
        old.metadata.bitrate.reset();
        store->saveMetadata(old);
        ASSERT_EQ(row(name, "bitrate"), "NULL") << name;
    }

    extractor->clearCalls();
    const auto again = byName(scanner.loadMetadata(urls, true));
    std::vector<std::string> opened;
    for (const auto& call : extractor->calls()) opened.push_back(FileURL(call.path).lastPathComponent());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"hevc.mkv", "vp8.webm", "wmv2.wmv"}));
    for (const char* name : {"hevc.mkv", "vp8.webm", "wmv2.wmv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(again.at(name).metadata.bitrate, read.at(name).metadata.bitrate);
        EXPECT_NE(row(name, "bitrate"), "NULL");
    }
    // Other containers are not read for this: the reader always had the bit rate their streams state.
    EXPECT_FALSE(again.at("h264.mp4").metadata.bitrate);

    // The probe fingerprints stayed with the rows, and nothing is read a second time.
    extractor->clearCalls();
    const auto third = byName(scanner.loadMetadata(urls, true));
    for (const auto& [name, asset] : third) {
        EXPECT_EQ(scanner.ensureProbeFingerprint(asset, true).fastFingerprint, probes.at(name)) << name;
    }
    EXPECT_EQ(extractor->callCount(), 0u);
}
