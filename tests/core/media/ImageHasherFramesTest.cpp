// Real frames made by the ffmpeg program: copies of one frame that a viewer would call the same
// picture (letterboxed, pillarboxed, smaller, through a lossy codec, 16-bit) must stay within the
// "same frame" similarity of the original, and a different picture must not.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/media/ImageHasher.hpp"
#include "platform/image/Png.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using veradon::test::makeClip;
using veradon::test::runFfmpeg;

namespace {

// The frame similarity the matcher applies to two 32 × 32 gray pictures.
double frameSimilarity(const ImageHashResult& a, const ImageHashResult& b) {
    // Gray pictures are compared only if both have all 32 × 32 bytes; otherwise the hashes decide.
    if (a.grayBytes.size() == 1024 && b.grayBytes.size() == 1024) {
        long sum = 0;
        for (std::size_t i = 0; i < 1024; ++i) sum += std::abs(int{a.grayBytes[i]} - int{b.grayBytes[i]});
        // The divisor is 1024 pixels times 256 levels. An average difference of 10 per pixel sums
        // to 10240 and gives about 0.961, just above the 0.96 the tests below ask for.
        return std::max(0.0, 1.0 - static_cast<double>(sum) / 262144.0);
    }
    // The share of equal bits among 64: 2 differing bits give about 0.969, 3 give about 0.953.
    return 1.0 - static_cast<double>(std::popcount(a.hash ^ b.hash)) / 64.0;
}

} // namespace

TEST(ImageHasherFrames, CopiesOfAFrameScoreAsTheSameFrame) {
    VERADON_REQUIRE_FFMPEG();
    const test::TempDir dir;
    const auto original = dir / "original.png";
    ASSERT_TRUE(makeClip(original, "testsrc2=size=640x360:rate=1", {"-frames:v", "1"}));

    struct Copy {
        const char* name;
        const char* filter;
    };
    // The pad filter takes width, height and the offset of the picture. 640:480:0:60 leaves 60
    // black rows above and 60 below the 360 rows, and 800:360:80:0 leaves 80 black columns on each
    // side.
    const std::vector<Copy> copies = {
        {"letterboxed", {"pad=640:480:0:60:black"}},
        {"letterboxed unevenly", {"pad=640:500:0:70:black"}},
        {"pillarboxed", {"pad=800:360:80:0:black"}},
        {"half size", {"scale=320:180"}},
        {"16-bit RGB", {"format=rgb48be"}},
    };
    const ImageHasher hasher;
    const ImageHashResult reference = hasher.phash(image::readPngFile(original));
    for (const Copy& copy : copies) {
        // The name is also the file name and the property key, so it must be unique within the
        // table.
        const auto out = dir / (std::string(copy.name) + ".png");
        ASSERT_TRUE(runFfmpeg({"-i", original.string(), "-vf", copy.filter, out.string()})) << copy.name;
        const double similarity = frameSimilarity(reference, hasher.phash(image::readPngFile(out)));
        EXPECT_GE(similarity, 0.96) << copy.name;
        // Recorded for passing copies too, so the report shows how close each one is to the limit.
        RecordProperty(copy.name, std::to_string(similarity));
    }

    // Through lossy codecs and back to PNG.
    struct Codec {
        const char* name;
        const char* container;
        std::vector<std::string> options;
    };
    const std::vector<Codec> codecs = {
        {"mjpeg", "jpg", {"-c:v", "mjpeg", "-q:v", "8"}},
        {"mpeg4", "avi", {"-c:v", "mpeg4", "-q:v", "8"}},
    };
    for (const Codec& codec : codecs) {
        // Only the container sets this path apart, so a further codec needs a container of its own
        // to avoid writing over another's file.
        const auto encoded = dir / (std::string("lossy.") + codec.container);
        const auto decoded = dir / (std::string(codec.name) + "-decoded.png");
        std::vector<std::string> encode = {"-i", original.string()};
        // The codec options must stand between input and output, because ffmpeg applies options to
        // the file that follows them.
        encode.insert(encode.end(), codec.options.begin(), codec.options.end());
        encode.push_back(encoded.string());
        ASSERT_TRUE(runFfmpeg(encode)) << codec.name;
        ASSERT_TRUE(runFfmpeg({"-i", encoded.string(), "-frames:v", "1", decoded.string()})) << codec.name;
        const double similarity = frameSimilarity(reference, hasher.phash(image::readPngFile(decoded)));
        EXPECT_GE(similarity, 0.96) << codec.name;
        RecordProperty(codec.name, std::to_string(similarity));
    }
}

TEST(ImageHasherFrames, ADifferentPictureDoesNot) {
    VERADON_REQUIRE_FFMPEG();
    const test::TempDir dir;
    const auto first = dir / "testsrc2.png";
    const auto second = dir / "smptebars.png";
    ASSERT_TRUE(makeClip(first, "testsrc2=size=640x360:rate=1", {"-frames:v", "1"}));
    ASSERT_TRUE(makeClip(second, "smptebars=size=640x360:rate=1", {"-frames:v", "1"}));
    const ImageHasher hasher;
    const double similarity =
        frameSimilarity(hasher.phash(image::readPngFile(first)), hasher.phash(image::readPngFile(second)));
    // The exact counterpart of the bound for copies: a score of 0.96 or more would make two
    // unrelated test patterns count as the same frame.
    EXPECT_LT(similarity, 0.96);
    RecordProperty("similarity", std::to_string(similarity));
}
