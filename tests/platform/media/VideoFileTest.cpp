#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <fstream>
#include <stop_token>

#include "platform/media/MediaError.hpp"
#include "platform/media/VideoFile.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using test::makeClip;

constexpr const char* kMovingSource = "testsrc2=size=320x240:rate=25:duration=8";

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
        {"open-gop.mp4", {"-c:v", "libx264", "-bf", "3", "-x264-params", "open-gop=1:keyint=12:min-keyint=12:scenecut=0"}},
        {"open-gop.mkv", {"-c:v", "libx264", "-bf", "3", "-x264-params", "open-gop=1:keyint=12:min-keyint=12:scenecut=0"}},
        {"intra-refresh.mp4", {"-c:v", "libx264", "-x264-params", "intra-refresh=1:keyint=20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = dir / c.name;
        ASSERT_TRUE(makeClip(clip, kMovingSource, c.options));
        VideoDecodeStatistics statistics;
        expectSeeksMatchSequentialDecode(clip, everyTenthOfASecond(8), 0.04, &statistics);
        std::cout << c.name << ": retries " << statistics.seekRetries << " from start " << statistics.decodesFromStart << "\n";
    }
}

} // namespace
} // namespace veradon
