#include <gtest/gtest.h>

#include <cstdlib>

#include "core/model/video/VideoMetadata.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "core/media/FFmpegToolchain.hpp"
#include "core/media/FFmpegVideoExtractor.hpp"
#include "core/process/FoundationProcessRunner.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "core/matching/MatchEngine.hpp"
#include "support/FfmpegClips.hpp"
#include "support/GrayBytesPrinting.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

// Similarity of two 32 × 32 gray pictures: 1 − (sum of absolute differences) / (1024 × 256).
double graySimilarity(const FrameHash& a, const FrameHash& b) {
    if (!a.hasGrayBytes() || !b.hasGrayBytes()) return 0;
    long sum = 0;
    for (std::size_t i = 0; i < FrameHash::kGrayByteCount; ++i) sum += std::abs(int((*a.grayBytes)[i]) - int((*b.grayBytes)[i]));
    return std::max(0.0, 1.0 - double(sum) / 262144.0);
}

class FFmpegVideoExtractorClipTest : public testing::Test {
protected:
    void SetUp() override {
        VERADON_REQUIRE_FFMPEG();
        toolchain = FFmpegToolchain::available();
        if (!toolchain) GTEST_SKIP() << "no ffmpeg and ffprobe";
    }

    FFmpegVideoExtractor ffmpegExtractor() const {
        return FFmpegVideoExtractor(*toolchain, std::make_shared<FoundationProcessRunner>(120));
    }

    // The in-process reader and the one through the ffmpeg programs, each named.
    struct Reader {
        const char* name;
        std::shared_ptr<VideoContentExtracting> extractor;
    };
    std::vector<Reader> readers() const {
        return {{"libav", std::make_shared<VisualFingerprintExtractor>()},
                {"ffmpeg", std::make_shared<FFmpegVideoExtractor>(ffmpegExtractor())}};
    }

    test::TempDir dir;
    std::optional<FFmpegToolchain> toolchain;
};

TEST_F(FFmpegVideoExtractorClipTest, BothExtractorsSeeTheSameClip) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<VisualFingerprintMode> modes;
    };
    const std::vector<Case> cases = {
        {"plain.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, {VisualFingerprintMode::probe, VisualFingerprintMode::fast}},
        {"rotated.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-metadata:s:v", "rotate=90"}, {VisualFingerprintMode::probe}},
        {"plain.webm", {"-c:v", "libvpx-vp9", "-b:v", "300k", "-deadline", "realtime", "-cpu-used", "8"}, {VisualFingerprintMode::probe}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        ASSERT_TRUE(test::makeClip(path, "testsrc2=size=320x240:rate=25:duration=6", c.options));
        const FileURL url = FileURL::fromPath(path);

        VisualFingerprintExtractor inProcess;
        FFmpegVideoExtractor viaPrograms = ffmpegExtractor();
        const VideoMetadata a = inProcess.metadata(url);
        const VideoMetadata b = viaPrograms.metadata(url);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.codec, b.codec);
        EXPECT_NEAR(a.duration, b.duration, 0.05);
        EXPECT_EQ(a.fileSize, b.fileSize);

        for (const auto mode : c.modes) {
            const VisualFingerprint left = inProcess.fingerprint(url, mode, std::nullopt);
            const VisualFingerprint right = viaPrograms.fingerprint(url, mode, std::nullopt);
            ASSERT_EQ(left.frames.size(), right.frames.size());
            ASSERT_EQ(left.frames.size(), std::size_t(sampleCount(mode)));
            double total = 0;
            for (std::size_t i = 0; i < left.frames.size(); ++i) {
                EXPECT_EQ(left.frames[i].position, right.frames[i].position);
                const double similarity = graySimilarity(left.frames[i], right.frames[i]);
                EXPECT_GE(similarity, 0.96) << "position " << left.frames[i].position;
                total += similarity;
            }
            EXPECT_GE(total / double(left.frames.size()), 0.96);
        }
    }
}

// A lossless remux whose sound starts before the picture (the video stream begins 0.3 s into the
// file): both readers sample its pictures where they sample the original's, on the video's own
// timeline, so every sample is the very same picture.
TEST_F(FFmpegVideoExtractorClipTest, ARemuxWhoseSoundStartsFirstGivesTheOriginalsPictures) {
    const auto original = dir / "original.mp4";
    const auto remux = dir / "remux.mkv";
    ASSERT_TRUE(test::makeClipWithSound(original, "testsrc2=size=320x240:rate=25", 6));
    ASSERT_TRUE(test::makeRemuxWithEarlierSound(original, remux, 0.3));

    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        const VisualFingerprint left =
            reader.extractor->fingerprint(FileURL::fromPath(original), VisualFingerprintMode::fast, std::nullopt);
        const VisualFingerprint right =
            reader.extractor->fingerprint(FileURL::fromPath(remux), VisualFingerprintMode::fast, std::nullopt);
        ASSERT_EQ(left.frames.size(), 24u);
        ASSERT_EQ(right.frames.size(), left.frames.size());
        for (std::size_t i = 0; i < left.frames.size(); ++i) {
            EXPECT_EQ(left.frames[i].position, right.frames[i].position);
            EXPECT_EQ(left.frames[i].grayBytes, right.frames[i].grayBytes) << "position " << left.frames[i].position;
            EXPECT_NEAR(left.frames[i].time, right.frames[i].time, 0.001) << "position " << left.frames[i].position;
        }
    }
}

// A video's length is its own, from its first picture to the end of its last: a WMV with sound,
// whose container counts its pre-roll (the picture starts about 0.05 s in, and the container's
// length less that start still ends about 0.05 s after the last picture), and a remux whose sound
// starts 0.3 s before the picture are as long as the 62 frames of their original at 24 frames per
// second within half a frame, in either reader, so the duration check never keeps them from being
// compared and their samples land on the original's pictures. Both readers find the sound of the
// two copies, and none in the original.
TEST_F(FFmpegVideoExtractorClipTest, AVideosLengthLeavesOutWhatTheContainerHoldsBeforeItsFirstPicture) {
    const auto original = dir / "original.mp4";
    ASSERT_TRUE(test::makeClip(original, "testsrc2=size=320x240:rate=24",
                               {"-frames:v", "62", "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=24", "-f", "lavfi", "-i",
                                 "sine=frequency=440", "-frames:v", "62", "-t", "2.583", "-c:v", "wmv2", "-c:a", "wmav2",
                                 (dir / "with-sound.wmv").string()}));
    ASSERT_TRUE(test::makeClipWithSound(dir / "with-sound.mp4", "testsrc2=size=320x240:rate=24", 62 / 24.0));
    ASSERT_TRUE(test::makeRemuxWithEarlierSound(dir / "with-sound.mp4", dir / "sound-first.mkv", 0.3));
    const double frames = 62 / 24.0;

    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        const VideoMetadata reference = reader.extractor->metadata(FileURL::fromPath(original));
        EXPECT_NEAR(reference.duration, frames, 0.01);
        EXPECT_EQ(reference.hasSound, false);
        for (const char* name : {"with-sound.wmv", "sound-first.mkv"}) {
            const VideoMetadata copy = reader.extractor->metadata(FileURL::fromPath(dir / name));
            EXPECT_EQ(copy.hasSound, true) << name;
            EXPECT_NEAR(copy.duration, frames, 0.5 / 24) << name;
            EXPECT_TRUE(MatchEngine::durationCompatible(reference, copy)) << name << ": " << copy.duration;
        }
    }
}

// Both readers hear sound only above silence: a track of digital silence or of dither is none,
// however long, while a tone is sound.
TEST_F(FFmpegVideoExtractorClipTest, BothReadersHearSoundOnlyAboveSilence) {
    struct Case {
        const char* name;
        const char* sound;
        const char* codec;
        int seconds;
        bool heard;
    };
    const std::vector<Case> cases{
        {"silent-track.mp4", "anullsrc=sample_rate=48000", "aac", 3, false},
        {"dither-track.mkv", "anoisesrc=sample_rate=48000:amplitude=0.0001:seed=5", "pcm_s16le", 3, false},
        {"long-silent-track.mp4", "anullsrc=sample_rate=48000", "aac", 20, false},
        {"tone.mp4", "sine=frequency=440:sample_rate=48000", "aac", 3, true},
        {"long-tone.mkv", "sine=frequency=440:sample_rate=44100", "libmp3lame", 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        const std::string length = std::to_string(c.seconds);
        ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=" + length, "-f", "lavfi",
                                     "-i", c.sound, "-t", length, "-c:v", "libx264", "-preset", "ultrafast", "-c:a", c.codec,
                                     path.string()}));
        for (const Reader& reader : readers()) {
            EXPECT_EQ(reader.extractor->metadata(FileURL::fromPath(path)).hasSound, c.heard) << reader.name;
        }
    }
}

// Both readers count a remux's sound tracks and subtitle tracks alike.
TEST_F(FFmpegVideoExtractorClipTest, BothReadersCountTheTracks) {
    const auto film = dir / "film.mp4";
    ASSERT_TRUE(test::makeClipWithSound(film, "testsrc2=size=160x120:rate=25", 3));
    struct Case {
        const char* name;
        bool secondLanguage;
        bool subtitles;
        std::int64_t soundTracks;
        std::int64_t subtitleTracks;
    };
    const std::vector<Case> cases{
        {"plain.mkv", false, false, 1, 0},
        {"dubbed.mkv", true, false, 2, 0},
        {"subtitled.mkv", false, true, 1, 1},
        {"dubbed-subtitled.mkv", true, true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        ASSERT_TRUE(test::makeRemuxWithTracks(film, path, c.secondLanguage, c.subtitles));
        for (const Reader& reader : readers()) {
            const VideoMetadata metadata = reader.extractor->metadata(FileURL::fromPath(path));
            EXPECT_EQ(metadata.soundTracks, c.soundTracks) << reader.name;
            EXPECT_EQ(metadata.subtitleTracks, c.subtitleTracks) << reader.name;
        }
    }
}

TEST_F(FFmpegVideoExtractorClipTest, SingleFrameFitsTheBox) {
    const auto path = dir / "wide.mp4";
    ASSERT_TRUE(test::makeClip(path, "testsrc2=size=640x360:rate=25:duration=2", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
    const Bitmap frame = ffmpegExtractor().thumbnail(FileURL::fromPath(path), 1, {240, 160});
    EXPECT_EQ(frame.width(), 240);
    EXPECT_EQ(frame.height(), 135);
}

TEST_F(FFmpegVideoExtractorClipTest, MissingProgramsFailWithTheLaunchError) {
    const auto path = dir / "clip.mp4";
    ASSERT_TRUE(test::makeClip(path, "testsrc2=size=160x120:rate=25:duration=1", {"-c:v", "libx264"}));
    const FFmpegToolchain gone{FileURL::fromPath(dir / "ffmpeg"), FileURL::fromPath(dir / "ffprobe")};
    FFmpegVideoExtractor extractor(gone, std::make_shared<FoundationProcessRunner>(120));
    try {
        extractor.metadata(FileURL::fromPath(path));
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

} // namespace
} // namespace veradon
