/*
 * Pins down how a decoded picture gets from its stored to its shown geometry. A display matrix
 * gives the clockwise turn that sets the picture upright and the size it is shown at, `fittedSize`
 * shrinks a size into a box, and `rotatedClockwise` carries out a turn on the pixels. Fitted sizes
 * are also compared with ffmpeg's scale filter where ffmpeg is found.
 */
#include <gtest/gtest.h>

#include "platform/media/FrameGeometry.hpp"
#include "support/FfmpegClips.hpp"
#include "support/TempDir.hpp"

namespace veradon::media {
namespace {

constexpr int kOne = 65536;        // 1.0 in 16.16
constexpr int kW = 1 << 30;        // the third column's 1.0 in 2.30

// The nine values are the rows of a 3 × 3 matrix, whose upper left 2 × 2 holds the turn. Results
// are clockwise degrees, so a quarter turn counterclockwise reads 270. Without a matrix the
// picture counts as upright.
TEST(FrameGeometryTest, QuarterTurnsFromTheDisplayMatrix) {
    const int identity[9] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kW};
    const int counterClockwise[9] = {0, -kOne, 0, kOne, 0, 0, 0, 0, kW};
    const int clockwise[9] = {0, kOne, 0, -kOne, 0, 0, 0, 0, kW};
    const int halfTurn[9] = {-kOne, 0, 0, 0, -kOne, 0, 0, 0, kW};
    EXPECT_EQ(uprightRotation(nullptr), 0);
    EXPECT_EQ(uprightRotation(identity), 0);
    EXPECT_EQ(uprightRotation(counterClockwise), 270);
    EXPECT_EQ(uprightRotation(clockwise), 90);
    EXPECT_EQ(uprightRotation(halfTurn), 180);

    EXPECT_EQ(displayedSize(320, 240, nullptr), std::make_pair(std::int64_t{320}, std::int64_t{240}));
    EXPECT_EQ(displayedSize(320, 240, identity), std::make_pair(std::int64_t{320}, std::int64_t{240}));
    EXPECT_EQ(displayedSize(320, 240, clockwise), std::make_pair(std::int64_t{240}, std::int64_t{320}));
    EXPECT_EQ(displayedSize(320, 240, counterClockwise), std::make_pair(std::int64_t{240}, std::int64_t{320}));
    EXPECT_EQ(displayedSize(320, 240, halfTurn), std::make_pair(std::int64_t{320}, std::int64_t{240}));
    // A scaling matrix: halves round away from zero.
    const int scaled[9] = {kOne + kOne / 2, 0, 0, 0, kOne, 0, 0, 0, kW};
    // 65536 + 32768 is 1.5 in 16.16, and 853 · 1.5 = 1279.5 becomes 1280.
    EXPECT_EQ(displayedSize(853, 480, scaled), std::make_pair(std::int64_t{1280}, std::int64_t{480}));
}

TEST(FrameGeometryTest, FitsLikeFfmpegsScaleFilterWithoutEnlarging) {
    struct Case {
        int width, height, maxWidth, maxHeight, expectedWidth, expectedHeight;
    };
    // The tighter side sets the scale and the other is rounded: 1080 · 360 / 1920 = 202.5 gives
    // 203, and 10 · 360 / 4000 = 0.9 gives 1. 100 × 50 already fits and stays.
    const std::vector<Case> cases{
        {1920, 1080, 360, 360, 360, 203}, {1080, 1920, 360, 360, 203, 360}, {100, 50, 360, 360, 100, 50},
        {241, 161, 240, 160, 240, 160},   {640, 360, 240, 160, 240, 135},   {4000, 10, 360, 360, 360, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fittedSize(c.width, c.height, c.maxWidth, c.maxHeight), std::make_pair(c.expectedWidth, c.expectedHeight))
            << c.width << "x" << c.height;
    }
    if (test::ffmpegProgram().empty()) return;
    // ffmpeg itself agrees on a few odd sizes.
    test::TempDir dir;
    for (const auto& [w, h, box] : std::vector<std::tuple<int, int, int>>{{1920, 1080, 360}, {642, 486, 360}, {486, 642, 360}, {334, 188, 100}}) {
        const auto out = dir / "frame.rgb";
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const std::string b = std::to_string(box);
        // `min` keeps the box no larger than the picture, so nothing is enlarged, and `decrease`
        // then shortens one side to keep the shape. The quotes protect the commas, which would
        // otherwise separate filters.
        ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "color=s=" + size + ":d=0.04", "-frames:v", "1", "-vf",
                                     "scale=w='min(iw," + b + ")':h='min(ih," + b + ")':force_original_aspect_ratio=decrease",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", out.string()}));
        const auto [fw, fh] = fittedSize(w, h, box, box);
        // Raw rgb24 has no header, so 1920 × 1080 fitted to 360 × 203 makes a file of 360 · 203 ·
        // 3 = 219240 bytes.
        EXPECT_EQ(std::filesystem::file_size(out), static_cast<std::uintmax_t>(fw) * static_cast<std::uintmax_t>(fh) * 3u) << size;
    }
}

TEST(FrameGeometryTest, TurnsBitmapsClockwise) {
    // 3 × 2 gray picture: 1 2 3 / 4 5 6.
    const Bitmap source(3, 2, PixelFormat::gray8, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(rotatedClockwise(source, 0), source);
    // Each column read from the bottom up becomes a row: 4 1, then 5 2, then 6 3.
    EXPECT_EQ(rotatedClockwise(source, 90), Bitmap(2, 3, PixelFormat::gray8, {4, 1, 5, 2, 6, 3}));
    EXPECT_EQ(rotatedClockwise(source, 180), Bitmap(3, 2, PixelFormat::gray8, {6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(rotatedClockwise(source, 270), Bitmap(2, 3, PixelFormat::gray8, {3, 6, 2, 5, 1, 4}));
}

// Nearly every video is upright: its decoded pictures are handed on without being copied.
TEST(FrameGeometryTest, AnUprightBitmapKeepsItsMemory) {
    Bitmap source(3, 2, PixelFormat::rgb24);
    // Taken before the move, after which `source` may own nothing.
    const std::uint8_t* memory = source.data();
    EXPECT_EQ(rotatedClockwise(std::move(source), 0).data(), memory);
}

} // namespace
} // namespace veradon::media
