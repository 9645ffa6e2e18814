#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <stop_token>

#include "platform/media/MediaError.hpp"
#include "platform/media/VideoFile.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using test::makeClip;

constexpr const char* kMovingSource = "testsrc2=size=320x240:rate=25:duration=5";

// Every time in `times`, sought directly, gives a clean frame equal to the one a full decode from
// the start gives for the same time.
void expectSeeksMatchSequentialDecode(const std::filesystem::path& clip, const std::vector<double>& times,
                                      double tolerance, VideoDecodeStatistics* seekStatistics = nullptr) {
    VideoFile seeking(clip.string());
    VideoFileOptions sequentialOptions;
    sequentialOptions.sequentialOnly = true;
    VideoFile sequential(clip.string(), sequentialOptions);
    for (const double t : times) {
        // A fresh file per time forces a seek for every request.
        VideoFile fresh(clip.string());
        const auto sought = fresh.frameAt(t, tolerance, tolerance, 160, 160);
        const auto reference = sequential.frameAt(t, tolerance, tolerance, 160, 160);
        const auto batched = seeking.frameAt(t, tolerance, tolerance, 160, 160);
        ASSERT_TRUE(sought && reference && batched) << "t=" << t;
        EXPECT_DOUBLE_EQ(sought->time, reference->time) << "t=" << t;
        EXPECT_TRUE(sought->image == reference->image) << "t=" << t;
        EXPECT_DOUBLE_EQ(batched->time, reference->time) << "t=" << t;
        EXPECT_TRUE(batched->image == reference->image) << "t=" << t;
        if (seekStatistics) {
            seekStatistics->seekRetries += fresh.statistics().seekRetries;
            seekStatistics->decodesFromStart += fresh.statistics().decodesFromStart;
        }
    }
}

std::vector<double> everyTenthOfASecond(double duration) {
    std::vector<double> times;
    for (double t = 0.02; t < duration - 0.1; t += 0.1) times.push_back(t);
    return times;
}

TEST(VideoFileTest, SeekedFramesOfOpenGopAndIntraRefreshStreamsEqualASequentialDecode) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases{
        {"open-gop.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-x264-params", "open-gop=1:keyint=12:min-keyint=12:scenecut=0"}},
        {"open-gop.mkv", {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-x264-params", "open-gop=1:keyint=12:min-keyint=12:scenecut=0"}},
        {"intra-refresh.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-x264-params", "intra-refresh=1:keyint=20"}},
        {"open-gop-hevc.mp4",
         {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error:keyint=12:min-keyint=12:open-gop=1:scenecut=0:bframes=3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = dir / c.name;
        ASSERT_TRUE(makeClip(clip, kMovingSource, c.options));
        VideoDecodeStatistics statistics;
        expectSeeksMatchSequentialDecode(clip, everyTenthOfASecond(5), 0.04, &statistics);
        if (std::string(c.name) == "open-gop.mp4" || std::string(c.name) == "intra-refresh.mp4") {
            // These streams do give broken pictures after some seeks: the retries are what kept them out.
            EXPECT_GT(statistics.seekRetries, 0);
        }
    }
}

class VideoFileClipTest : public ::testing::Test {
protected:
    void SetUp() override { VERADON_REQUIRE_FFMPEG(); }
    test::TempDir dir_;
};

TEST_F(VideoFileClipTest, AnswersWithTheFrameOnScreenWhenNoneLiesWithinTheTolerance) {
    const auto clip = dir_ / "slides.mp4";
    ASSERT_TRUE(makeClip(clip, "testsrc2=size=160x120:rate=1:duration=5", {"-c:v", "libx264", "-preset", "ultrafast"}));
    VideoFile file(clip.string());
    EXPECT_DOUBLE_EQ(file.info().frameRate, 1.0);
    const std::vector<std::pair<double, double>> cases{{0.0, 0.0}, {2.5, 2.0}, {3.02, 3.0}, {4.9, 4.0}};
    for (const auto& [requested, shown] : cases) {
        const auto frame = file.frameAt(requested, 0.05, 0.05, 360, 360);
        ASSERT_TRUE(frame) << requested;
        EXPECT_DOUBLE_EQ(frame->time, shown) << requested;
        EXPECT_EQ(frame->image.width(), 160);
        EXPECT_EQ(frame->image.height(), 120);
    }
    // Nothing lies after the end of the stream but its last frame.
    EXPECT_DOUBLE_EQ(VideoFile(clip.string()).frameAt(60.0, 0.05, 0.05, 100, 100)->time, 4.0);
}

TEST_F(VideoFileClipTest, StopsOnCancellationAndDeadline) {
    const auto clip = dir_ / "clip.mp4";
    ASSERT_TRUE(makeClip(clip, "testsrc2=size=160x120:rate=25:duration=2", {"-c:v", "libx264", "-preset", "ultrafast"}));
    std::stop_source stop;
    stop.request_stop();
    VideoFileOptions cancelled;
    cancelled.stopToken = stop.get_token();
    VideoFileOptions late;
    late.timeout = std::chrono::milliseconds(-1);
    for (const auto& [options, kind] : {std::pair{cancelled, MediaError::Kind::cancelled}, std::pair{late, MediaError::Kind::timedOut}}) {
        try {
            VideoFile file(clip.string(), options);
            ADD_FAILURE() << "opened";
        } catch (const MediaError& error) {
            EXPECT_EQ(error.kind(), kind) << error.what();
        }
    }
    // A stop during decoding ends the request.
    std::stop_source later;
    VideoFileOptions options;
    options.stopToken = later.get_token();
    VideoFile file(clip.string(), options);
    later.request_stop();
    EXPECT_THROW(file.frameAt(1.0, 0.01, 0.01, 100, 100), MediaError);
}

TEST_F(VideoFileClipTest, MissingGarbageAndAudioOnlyFiles) {
    std::ofstream(dir_ / "garbage.mov", std::ios::binary) << std::string(4096, '\x5a');
    ASSERT_TRUE(makeClip(dir_ / "tone.mka", "sine=duration=1", {}));
    const std::vector<std::pair<std::string, MediaError::Kind>> cases{
        {"missing.mp4", MediaError::Kind::openFailed},
        {"garbage.mov", MediaError::Kind::openFailed},
        {"tone.mka", MediaError::Kind::noVideoStream},
    };
    for (const auto& [name, kind] : cases) {
        try {
            VideoFile file((dir_ / name).string());
            ADD_FAILURE() << name << " opened";
        } catch (const MediaError& error) {
            EXPECT_EQ(error.kind(), kind) << name;
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
    }
}

TEST(VideoFileTest, DamagedStreamsGiveTheFramesASequentialDecodeGives) {
    VERADON_REQUIRE_FFMPEG();
    test::TempDir dir;
    const auto clip = dir / "damaged.mp4";
    ASSERT_TRUE(makeClip(clip, kMovingSource, {"-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-movflags", "+faststart"}));
    // Scribble over a stretch of the picture data in the middle of the file.
    {
        std::fstream file(clip, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(std::filesystem::file_size(clip) * 2 / 5));
        for (int i = 0; i < 3000; ++i) file.put(static_cast<char>((i * 131) & 0xFF));
    }
    VideoDecodeStatistics statistics;
    expectSeeksMatchSequentialDecode(clip, everyTenthOfASecond(5), 0.04, &statistics);
    EXPECT_GT(statistics.seekRetries, 0);
}

} // namespace
} // namespace veradon
