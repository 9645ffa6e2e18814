// The length of what a video shows, without black at either end, as a fingerprint measures it on
// clips made with ffmpeg.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/media/VisualFingerprintExtractor.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

// A 6-s test pattern at 25 fps with `filter` applied, encoded with `encoding`.
bool makePadded(const std::filesystem::path& out, const std::string& filter, const std::vector<std::string>& encoding) {
    return test::makeClip(out, "testsrc2=size=320x240:rate=25:duration=6" + (filter.empty() ? "" : "," + filter), encoding);
}

// H.264 with a keyframe every `gop` pictures.
std::vector<std::string> h264(int gop) {
    return {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", std::to_string(gop)};
}

// MPEG-4 Part 2 with two B-frames between the other pictures, for an AVI: its keyframes state no
// time they are shown at, only the earlier one they are decoded at.
std::vector<std::string> mpeg4WithBFrames(int gop) { return {"-c:v", "mpeg4", "-bf", "2", "-q:v", "4", "-g", std::to_string(gop)}; }

// Black padded on at either end, in short and long groups of pictures, leaves the 6 s of the
// pattern, and so does a picture held on screen at either end, alone or beside black; a video
// without either keeps its whole length, and one that is black throughout has nothing to tell; the
// same in an AVI with B-frames. A second's fade from and to black keeps all but its first and last
// pictures, which stand a few levels above black, whether the picture that fades is bright or
// dark and whether its black lies at black or was lifted by a grade. A probe does not look for the
// ends.
TEST(BlackEdges, AFingerprintMeasuresThePicturesBetweenBlackOrHeldEnds) {
    VERADON_REQUIRE_FFMPEG();
    const std::string kFades = "fade=t=in:st=0:d=1,fade=t=out:st=5:d=1";
    const test::TempDir dir;
    struct Case {
        std::string name;
        std::string filter;
        std::string file;
        std::vector<std::string> encoding;
        double pictures;
        double content;
    };
    const std::vector<Case> cases = {
        {"no black", "", "clip.mp4", h264(50), 6, 6},
        {"0.2 s of black at the end", "tpad=stop_duration=0.2:color=black", "clip.mp4", h264(50), 6.2, 6},
        {"a second of black at the start", "tpad=start_duration=1:color=black", "clip.mp4", h264(50), 7, 6},
        {"black at both ends, one group of pictures", "tpad=start_duration=0.5:stop_duration=1.5:color=black", "clip.mp4", h264(250), 8, 6},
        {"3 s of black at the end over short groups", "tpad=stop_duration=3:color=black", "clip.mp4", h264(12), 9, 6},
        {"black throughout", "drawbox=color=black:t=fill", "clip.mp4", h264(50), 6, 6},
        {"the last picture held for half a second", "tpad=stop_mode=clone:stop_duration=0.52", "clip.mp4", h264(50), 6.52, 6},
        {"the first picture held, black at the end", "tpad=start_mode=clone:start_duration=0.6:stop_duration=0.4:color=black",
         "clip.mp4", h264(50), 7, 6},
        {"black at both ends, an AVI with B-frames", "tpad=start_duration=0.5:stop_duration=1.5:color=black", "clip.avi",
         mpeg4WithBFrames(12), 8, 6},
        {"the first picture held, black at the end, an AVI with B-frames",
         "tpad=start_mode=clone:start_duration=0.6:stop_duration=0.4:color=black", "clip.avi", mpeg4WithBFrames(12), 7, 6},
        {"a second's fade from and to black", kFades, "clip.mp4", h264(50), 6, 5.92},
        {"a second's fade from and to a lifted black", kFades + ",colorlevels=romin=0.15:gomin=0.15:bomin=0.15", "clip.mp4",
         h264(50), 6, 5.92},
        {"a dark picture's fade from and to black", "lutyuv=y=16+(val-16)/6," + kFades, "clip.mp4", h264(50), 6, 5.92},
    };
    constexpr double kFrame = 1.0 / 25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = dir.path() / c.file;
        ASSERT_TRUE(makePadded(clip, c.filter, c.encoding));
        VisualFingerprintExtractor extractor;
        const FileURL url = FileURL::fromPath(clip);
        const VisualFingerprint fast = extractor.fingerprint(url, VisualFingerprintMode::fast, std::nullopt);
        ASSERT_TRUE(fast.pictureLength);
        EXPECT_NEAR(*fast.pictureLength, c.pictures, kFrame * 1.01);
        ASSERT_TRUE(fast.contentLength);
        EXPECT_NEAR(*fast.contentLength, c.content, kFrame * 1.01);
        // The verification built on the fast fingerprint keeps its measure; a probe takes none.
        const VisualFingerprint verification = extractor.fingerprint(url, VisualFingerprintMode::verification, fast);
        EXPECT_EQ(verification.contentLength, fast.contentLength);
        EXPECT_FALSE(extractor.fingerprint(url, VisualFingerprintMode::probe, std::nullopt).contentLength);
    }
}

} // namespace
} // namespace veradon
