/*
 * Tests the bitmap container and the small integer calculations built around it: cropping, handing
 * over the bytes, turning a range of grid cells into a pixel rectangle, and conversion to gray.
 * Expected values are exact, because everything here works in whole numbers with a fixed rounding
 * direction. Sizes, rectangles and cell ranges that do not fit must throw and not be adjusted.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/image/Bitmap.hpp"
#include "platform/image/Luma.hpp"
#include "platform/image/PixelRect.hpp"
#include "support/BitmapPrinting.hpp"

using namespace veradon;

TEST(Bitmap, SizeAndBytesMustAgree) {
    // Four bytes would do for a gray 2 × 2 picture, but RGB needs 12.
    EXPECT_THROW(Bitmap(2, 2, PixelFormat::rgb24, std::vector<std::uint8_t>(4)), std::invalid_argument);
    EXPECT_THROW(Bitmap(-1, 2, PixelFormat::gray8), std::invalid_argument);
    EXPECT_THROW(Bitmap(Bitmap::kMaxDimension + 1, 1, PixelFormat::gray8), std::invalid_argument);
    const Bitmap rgb(3, 2, PixelFormat::rgb24);
    // Rows are packed: 3 pixels of 3 bytes make 9, with no padding to a multiple of four.
    EXPECT_EQ(rgb.rowBytes(), 9u);
    EXPECT_EQ(rgb.bytes().size(), 18u);
    EXPECT_FALSE(rgb.empty());
    EXPECT_TRUE(Bitmap().empty());
    // One side of 0 is enough to make a bitmap empty, and it is a permitted size, unlike a
    // negative one.
    EXPECT_TRUE(Bitmap(0, 5, PixelFormat::gray8).empty());
}

TEST(Bitmap, CropCopiesTheRectangleRowByRow) {
    // 4 × 3 RGB picture whose pixel (x, y) is (10y + x, 100 + 10y + x, 200).
    Bitmap rgb(4, 3, PixelFormat::rgb24);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = rgb.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(10 * y + x);
            p[1] = static_cast<std::uint8_t>(100 + 10 * y + x);
            p[2] = 200;
        }
    }
    const Bitmap part = rgb.cropped({1, 1, 2, 2});
    EXPECT_EQ(part, Bitmap(2, 2, PixelFormat::rgb24, {11, 111, 200, 12, 112, 200, 21, 121, 200, 22, 122, 200}));
    EXPECT_EQ(rgb.cropped({0, 0, 4, 3}), rgb);
    // In turn these pass the right edge (3 + 2 > 4), pass the bottom (2 + 2 > 3), start left of
    // the picture and have a negative width.
    for (const PixelRect bad : {PixelRect{3, 0, 2, 1}, PixelRect{0, 2, 1, 2}, PixelRect{-1, 0, 1, 1}, PixelRect{0, 0, -1, 1}}) {
        EXPECT_THROW((void)rgb.cropped(bad), std::out_of_range) << bad.x << "," << bad.y << " " << bad.width << "x" << bad.height;
    }
}

TEST(Bitmap, ReleasedBytesKeepTheirMemoryAndLeaveNoPicture) {
    Bitmap rgb(3, 2, PixelFormat::rgb24);
    rgb.row(1)[8] = 9;
    // Noted before the release, so that equal addresses afterwards prove the buffer was moved and
    // not copied.
    const std::uint8_t* memory = rgb.data();
    const std::vector<std::uint8_t> bytes = rgb.releaseBytes();
    EXPECT_EQ(bytes.data(), memory);
    ASSERT_EQ(bytes.size(), 18u);
    // Byte 8 of row 1 lies at 1 · 9 + 8 = 17, the last of the 18.
    EXPECT_EQ(bytes[17], 9);
    EXPECT_EQ(rgb, Bitmap());
}

TEST(GridCellsRect, RoundsNearEdgesDownAndFarEdgesUp) {
    struct Case {
        int width, height, firstColumn, lastColumn, firstRow, lastRow;
        PixelRect expected;
    };
    // The near edge is floor(first · size / 64) and the far edge ceil((last + 1) · size / 64). For
    // columns 22 to 41 of a picture 3 wide these are floor(1.03) = 1 and ceil(1.97) = 2, so one
    // column remains.
    const Case cases[] = {
        // Letterbox on a 640 × 360 frame: rows 8...55 of 64 are exactly 45...314.
        {640, 360, 0, 63, 8, 55, {0, 45, 640, 270}},
        // 100 wide: floor(3 · 100 / 64) = 4, ceil(61 · 100 / 64) = 96.
        {100, 50, 3, 60, 1, 62, {4, 0, 92, 50}},
        // A picture smaller than the grid: one pixel covers several cells.
        {3, 2, 21, 42, 31, 32, {0, 0, 3, 2}},
        {3, 2, 22, 41, 0, 31, {1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image::gridCellsRect(c.width, c.height, 64, 64, c.firstColumn, c.lastColumn, c.firstRow, c.lastRow),
                  c.expected)
            << c.width << "x" << c.height << " columns " << c.firstColumn << "-" << c.lastColumn;
    }
    // A last column before the first is refused, and so is column 64, because cells are numbered 0
    // to 63.
    EXPECT_THROW(image::gridCellsRect(10, 10, 64, 64, 5, 4, 0, 1), std::invalid_argument);
    EXPECT_THROW(image::gridCellsRect(10, 10, 64, 64, 0, 64, 0, 1), std::invalid_argument);
}

TEST(Luma, Bt601InIntegersRoundedHalfUp) {
    struct Case {
        std::uint8_t r, g, b, expected;
    };
    // The weights are 299, 587 and 114 thousandths: pure red gives 76.245 and so 76, while (1, 13,
    // 5) gives 8500 / 1000, exactly the half that must go up.
    const Case cases[] = {
        {0, 0, 0, 0},     {255, 255, 255, 255}, {255, 0, 0, 76}, {0, 255, 0, 150},
        {0, 0, 255, 29},  {1, 13, 5, 9}, // 8.5 rounds up
        {100, 100, 100, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(image::luma(c.r, c.g, c.b), c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b);

    const Bitmap rgb(2, 1, PixelFormat::rgb24, {255, 0, 0, 1, 13, 5});
    EXPECT_EQ(image::grayscale(rgb), Bitmap(2, 1, PixelFormat::gray8, {76, 9}));
    const Bitmap gray(2, 1, PixelFormat::gray8, {7, 8});
    // A picture that is already gray comes back with its bytes unchanged.
    EXPECT_EQ(image::grayscale(gray), gray);
}
