/*
 * Checks the area-averaging resize against values worked out by hand and against a slow reference
 * that adds up overlaps in plain integers. Source pictures are made from a few fill patterns with
 * seeded random numbers, so a failure can be repeated. Each comparison with the reference goes
 * through a helper that names the first differing byte. Further tests cover very large sums,
 * pictures of one colour, which must keep it exactly, and sizes that have to be refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/image/AreaAverage.hpp"
#include "support/BitmapPrinting.hpp"

using namespace veradon;

namespace {

// The bytes must number exactly width · height, since Bitmap throws when size and bytes disagree.
Bitmap gray(int width, int height, std::vector<std::uint8_t> bytes) {
    return Bitmap(width, height, PixelFormat::gray8, std::move(bytes));
}

// The resize written out the long way: for every target pixel, the overlap area of every source
// pixel (in units of 1 / (target width × target height) of a source pixel), then the mean rounded
// half up. Source pixels outside the target pixel's rows or columns overlap it by nothing; the loops
// only skip those that lie wholly before or after it.
Bitmap referenceResize(const Bitmap& source, int width, int height) {
    // 64 bits are needed: for 8192 × 4096 white pixels averaged into one, the rounded numerator
    // below reaches 511 · 2^25, about 17 billion.
    const std::int64_t sw = source.width(), sh = source.height();
    const int channels = source.channels();
    // Puts both pixels on one axis of sourceLength · targetLength units, where a source pixel is
    // targetLength wide and a target pixel sourceLength wide. From 3 to 2 pixels, source pixel 1
    // covers 2 to 4 and target pixel 0 covers 0 to 3, so they share 1 unit, half of the source
    // pixel. A negative difference means no contact and becomes 0.
    const auto overlap = [](std::int64_t s, std::int64_t sourceLength, std::int64_t t, std::int64_t targetLength) {
        return std::max<std::int64_t>(0, std::min((s + 1) * targetLength, (t + 1) * sourceLength) -
                                             std::max(s * targetLength, t * sourceLength));
    };
    Bitmap out(width, height, source.format());
    for (std::int64_t ty = 0; ty < height; ++ty) {
        for (std::int64_t tx = 0; tx < width; ++tx) {
            for (int c = 0; c < channels; ++c) {
                std::int64_t sum = 0;
                // The upper bound may take in one row too many: from 4 rows to 2, target row 0
                // also visits source row 2, whose overlap is 0. For the last target row the bound
                // equals sh, and the check against sh keeps the loop inside the picture.
                for (std::int64_t sy = ty * sh / height; sy < sh && sy <= (ty + 1) * sh / height; ++sy) {
                    const std::int64_t oy = overlap(sy, sh, ty, height);
                    for (std::int64_t sx = tx * sw / width; sx < sw && sx <= (tx + 1) * sw / width; ++sx) {
                        const std::int64_t ox = overlap(sx, sw, tx, width);
                        sum += ox * oy * source.row(static_cast<int>(sy))[sx * channels + c];
                    }
                }
                // The overlaps of any target pixel add up to sw across and sh down, so the weights
                // always total sw · sh, whether the picture shrinks or grows.
                const std::int64_t total = sw * sh;
                // Adding half the total before dividing rounds half up without fractions.
                // Averaging 2 and 3 gives sum 5 and total 2, so (10 + 2) / 4 = 3.
                out.row(static_cast<int>(ty))[tx * channels + c] = static_cast<std::uint8_t>((2 * sum + total) / (2 * total));
            }
        }
    }
    return out;
}

// Where two bitmaps of one size first differ, or "" when they are equal.
std::string firstDifference(const Bitmap& actual, const Bitmap& expected) {
    // Has to come first, because the loop below indexes both byte arrays by the length of the
    // first.
    if (actual.width() != expected.width() || actual.height() != expected.height() || actual.format() != expected.format()) {
        return "size or format differs";
    }
    for (std::size_t i = 0; i < actual.bytes().size(); ++i) {
        if (actual.bytes()[i] != expected.bytes()[i]) {
            const std::size_t row = i / actual.rowBytes();
            // The position within the row counts bytes, not pixels: in an RGB picture byte 7 is
            // the green of pixel 2.
            return "byte " + std::to_string(i % actual.rowBytes()) + " of row " + std::to_string(row) + ": " +
                   std::to_string(actual.bytes()[i]) + " instead of " + std::to_string(expected.bytes()[i]);
        }
    }
    return "";
}

enum class Fill { random, white, checkerboard, ramp };

// The generator is taken by reference, so successive random pictures differ while the whole
// sequence still follows from the seed. The other fills leave it untouched.
Bitmap filled(int width, int height, PixelFormat format, Fill fill, std::mt19937& random) {
    Bitmap out(width, height, format);
    const std::size_t rowBytes = out.rowBytes();
    for (std::size_t i = 0; i < out.bytes().size(); ++i) {
        // Dividing by the channel count gives the pixel column, so all channels of a pixel get the
        // same checkerboard value.
        const std::size_t x = i % rowBytes / static_cast<std::size_t>(out.channels());
        const std::size_t y = i / rowBytes;
        switch (fill) {
        case Fill::random: out.data()[i] = static_cast<std::uint8_t>(random()); break;
        case Fill::white: out.data()[i] = 255; break;
        case Fill::checkerboard: out.data()[i] = (x + y) % 2 ? 255 : 0; break;
        // The cast wraps the ramp at 256, which adds sharp jumps. In RGB pictures i % 3 is the
        // channel, so the three channels differ and a mix-up between them shows.
        case Fill::ramp: out.data()[i] = static_cast<std::uint8_t>(x * 7 + y * 3 + i % 3); break;
        }
    }
    return out;
}

} // namespace

TEST(AreaAverage, ExactValuesOnSmallBitmaps) {
    struct Case {
        const char* name;
        Bitmap source;
        int width, height;
        Bitmap expected;
    };
    // Several means end in exactly one half to fix the rounding, which may happen only once. In
    // 4x2 to 2x1 the left pixel is (0 + 1 + 5 + 6) / 4 = 3; rounding each row first would give 1
    // and 6, then 3.5 and so 4.
    const Case cases[] = {
        // Target (0,0) covers 1.5 × 1.5 source pixels: (4·10 + 2·20 + 2·40 + 50) / 9 = 23.3.
        {"3x3 to 2x2", gray(3, 3, {10, 20, 30, 40, 50, 61, 70, 80, 91}), 2, 2, gray(2, 2, {23, 37, 63, 77})},
        // Pairs of columns: 0.5 -> 1, 2.5 -> 3 (half up, not to even), 5.5 -> 6, 252.5 -> 253.
        {"4x2 to 2x2", gray(4, 2, {0, 1, 2, 3, 5, 6, 250, 255}), 2, 2, gray(2, 2, {1, 3, 6, 253})},
        {"4x2 to 2x1", gray(4, 2, {0, 1, 2, 3, 5, 6, 250, 255}), 2, 1, gray(2, 1, {3, 128})},
        {"2x1 to 1x1, half up", gray(2, 1, {2, 3}), 1, 1, gray(1, 1, {3})},
        // Enlarging: the middle target pixel straddles both source pixels half and half (15.5).
        {"2x1 to 3x1", gray(2, 1, {10, 21}), 3, 1, gray(3, 1, {10, 16, 21})},
        {"1x1 to 3x2", gray(1, 1, {77}), 3, 2, gray(3, 2, {77, 77, 77, 77, 77, 77})},
        {"same size", gray(2, 2, {1, 2, 3, 4}), 2, 2, gray(2, 2, {1, 2, 3, 4})},
        // Channels are averaged separately.
        {"rgb 2x1 to 1x1", Bitmap(2, 1, PixelFormat::rgb24, {0, 100, 255, 1, 101, 254}), 1, 1,
         Bitmap(1, 1, PixelFormat::rgb24, {1, 101, 255})},
    };
    for (const Case& c : cases) EXPECT_EQ(image::areaAverageResized(c.source, c.width, c.height), c.expected) << c.name;
}

TEST(AreaAverage, MatchesTheDirectOverlapSumForAnySizes) {
    std::mt19937 random(7);
    struct Case {
        int sourceWidth, sourceHeight, width, height;
    };
    // The sizes mix whole factors (128 × 64 to 32 × 32), fractional ones (33 × 17 to 8 × 8),
    // enlarging, and shrinking one side while the other grows (100 × 3 to 32 × 32). Sizes just
    // around 64 give steps close to one pixel.
    const Case cases[] = {
        {7, 5, 3, 2},      {5, 7, 32, 32},   {33, 17, 8, 8},    {64, 36, 32, 32},  {9, 9, 4, 6},
        {3, 1, 7, 2},      {100, 3, 32, 32}, {31, 29, 64, 64},  {1, 1, 1, 1},      {1, 1, 32, 32},
        {1, 57, 1, 8},     {1, 57, 3, 64},   {57, 1, 8, 1},     {57, 1, 64, 3},    {128, 64, 32, 32},
        {96, 96, 32, 32},  {360, 202, 64, 64}, {360, 202, 32, 32}, {202, 360, 32, 32}, {359, 201, 64, 64},
        {250, 188, 32, 32}, {20, 12, 64, 64}, {63, 65, 64, 64},  {65, 63, 64, 64},  {2, 3, 3, 2},
    };
    for (const Case& c : cases) {
        for (const PixelFormat format : {PixelFormat::gray8, PixelFormat::rgb24}) {
            for (const Fill fill : {Fill::random, Fill::white, Fill::checkerboard, Fill::ramp}) {
                const Bitmap source = filled(c.sourceWidth, c.sourceHeight, format, fill, random);
                // Comparing the text of the first difference with "" keeps a failure short, where
                // comparing the bitmaps would report them whole.
                EXPECT_EQ(firstDifference(image::areaAverageResized(source, c.width, c.height),
                                          referenceResize(source, c.width, c.height)),
                          "")
                    << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.width << "x" << c.height
                    << (format == PixelFormat::gray8 ? " gray" : " rgb") << " fill " << static_cast<int>(fill);
            }
        }
    }
}

// Sums of long rows and columns of 255 near the largest sizes: 255 · 32768 per column sum and, for
// the 8192 × 4096 picture, 255 · 2^25 in all, beyond 32 bits.
TEST(AreaAverage, SumsOfTheLargestPicturesStayExact) {
    std::mt19937 random(11);
    struct Case {
        int sourceWidth, sourceHeight, width, height;
        Fill fill;
    };
    // Three target columns cut 8192 source columns at 2730.67 and 5461.33, so split border pixels
    // are tested together with large sums.
    const Case cases[] = {
        {1, Bitmap::kMaxDimension, 1, 1, Fill::white},  {Bitmap::kMaxDimension, 1, 1, 1, Fill::white},
        {1, Bitmap::kMaxDimension, 1, 3, Fill::random}, {Bitmap::kMaxDimension, 1, 3, 1, Fill::random},
        {8192, 4096, 1, 1, Fill::white},                {8192, 4096, 3, 2, Fill::ramp},
    };
    for (const Case& c : cases) {
        const Bitmap source = filled(c.sourceWidth, c.sourceHeight, PixelFormat::gray8, c.fill, random);
        EXPECT_EQ(firstDifference(image::areaAverageResized(source, c.width, c.height),
                                  referenceResize(source, c.width, c.height)),
                  "")
            << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.width << "x" << c.height;
    }
}

TEST(AreaAverage, UniformPicturesStayUniform) {
    // Each array holds source width, source height, target width and target height. 1920 to 64 is
    // a whole factor of 30, while 1080 to 64 is 16.875 and needs split rows.
    for (const auto& s : {std::array{1920, 1080, 64, 64}, std::array{1, 1, 32, 32}, std::array{641, 359, 32, 32}}) {
        Bitmap source(s[0], s[1], PixelFormat::rgb24);
        for (std::size_t i = 0; i < source.bytes().size(); i += 3) {
            // 255 and 0 are the ends of the byte range, where a sum slightly too high or too low
            // would wrap or leave the end value; 17 shows drift in between.
            source.data()[i] = 255;
            source.data()[i + 1] = 17;
            source.data()[i + 2] = 0;
        }
        const Bitmap out = image::areaAverageResized(source, s[2], s[3]);
        for (std::size_t i = 0; i < out.bytes().size(); i += 3) {
            ASSERT_EQ(out.bytes()[i], 255) << s[0] << "x" << s[1] << " at " << i;
            ASSERT_EQ(out.bytes()[i + 1], 17) << s[0] << "x" << s[1] << " at " << i;
            ASSERT_EQ(out.bytes()[i + 2], 0) << s[0] << "x" << s[1] << " at " << i;
        }
    }
}

TEST(AreaAverage, RefusesEmptySourcesAndTargets) {
    // An empty source has no pixels to average and a target side of 0 has none to fill. The upper
    // limit for bitmap sides holds for the target as well.
    EXPECT_THROW(image::areaAverageResized(Bitmap(), 2, 2), std::invalid_argument);
    EXPECT_THROW(image::areaAverageResized(gray(1, 1, {0}), 0, 2), std::invalid_argument);
    EXPECT_THROW(image::areaAverageResized(gray(1, 1, {0}), 2, Bitmap::kMaxDimension + 1), std::invalid_argument);
}
