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

// A 6-s test pattern at 25 fps with `filter` applied, H.264 with a keyframe every `gop` pictures.
bool makePadded(const std::filesystem::path& out, const std::string& filter, int gop) {
    return test::makeClip(out, "testsrc2=size=320x240:rate=25:duration=6" + (filter.empty() ? "" : "," + filter),
                          {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", std::to_string(gop)});
}

// Black padded on at either end, in short and long groups of pictures, leaves the 6 s of the
// pattern, and so does a picture held on screen at either end, alone or beside black; a video
// without either keeps its whole length, and one that is black throughout has nothing to tell. A
// probe does not look for the ends.
TEST(BlackEdges, AFingerprintMeasuresThePicturesBetweenBlackOrHeldEnds) {
    VERADON_REQUIRE_FFMPEG();
    const test::TempDir dir;
    struct Case {
        std::string name;
        std::string filter;
        int gop;
        double pictures;
        double content;
    };
    const std::vector<Case> cases = {
        {"no black", "", 50, 6, 6},
        {"0.2 s of black at the end", "tpad=stop_duration=0.2:color=black", 50, 6.2, 6},
        {"a second of black at the start", "tpad=start_duration=1:color=black", 50, 7, 6},
        {"black at both ends, one group of pictures", "tpad=start_duration=0.5:stop_duration=1.5:color=black", 250, 8, 6},
        {"3 s of black at the end over short groups", "tpad=stop_duration=3:color=black", 12, 9, 6},
        {"black throughout", "drawbox=color=black:t=fill", 50, 6, 6},
        {"the last picture held for half a second", "tpad=stop_mode=clone:stop_duration=0.52", 50, 6.52, 6},
        {"the first picture held, black at the end", "tpad=start_mode=clone:start_duration=0.6:stop_duration=0.4:color=black",
         50, 7, 6},
    };
    constexpr double kFrame = 1.0 / 25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clip = dir.path() / "clip.mp4";
        ASSERT_TRUE(makePadded(clip, c.filter, c.gop));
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
