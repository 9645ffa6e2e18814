#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/image/AreaAverage.hpp"
#include "support/BitmapPrinting.hpp"

using namespace veradon;

namespace {

Bitmap gray(int width, int height, std::vector<std::uint8_t> bytes) {
    return Bitmap(width, height, PixelFormat::gray8, std::move(bytes));
}

// The resize written out the long way: for every target pixel, the overlap area of every source
// pixel (in units of 1 / (target width × target height) of a source pixel), then the mean rounded
// half up.
Bitmap referenceResize(const Bitmap& source, int width, int height) {
    const std::int64_t sw = source.width(), sh = source.height();
    const int channels = source.channels();
    Bitmap out(width, height, source.format());
    for (std::int64_t ty = 0; ty < height; ++ty) {
        for (std::int64_t tx = 0; tx < width; ++tx) {
            for (int c = 0; c < channels; ++c) {
                std::int64_t sum = 0;
                for (std::int64_t sy = 0; sy < sh; ++sy) {
                    const std::int64_t oy = std::max<std::int64_t>(
                        0, std::min((sy + 1) * height, (ty + 1) * sh) - std::max(sy * height, ty * sh));
                    for (std::int64_t sx = 0; sx < sw; ++sx) {
                        const std::int64_t ox = std::max<std::int64_t>(
                            0, std::min((sx + 1) * width, (tx + 1) * sw) - std::max(sx * width, tx * sw));
                        sum += ox * oy * source.row(static_cast<int>(sy))[sx * channels + c];
                    }
                }
                const std::int64_t total = sw * sh;
                out.row(static_cast<int>(ty))[tx * channels + c] = static_cast<std::uint8_t>((2 * sum + total) / (2 * total));
            }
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
    const int sizes[][4] = {{7, 5, 3, 2},  {5, 7, 32, 32}, {33, 17, 8, 8}, {64, 36, 32, 32},
                            {9, 9, 4, 6},  {3, 1, 7, 2},   {100, 3, 32, 32}, {31, 29, 64, 64}};
    for (const auto& s : sizes) {
        for (const PixelFormat format : {PixelFormat::gray8, PixelFormat::rgb24}) {
            Bitmap source(s[0], s[1], format);
            for (std::size_t i = 0; i < source.bytes().size(); ++i) source.data()[i] = static_cast<std::uint8_t>(random());
            EXPECT_EQ(image::areaAverageResized(source, s[2], s[3]), referenceResize(source, s[2], s[3]))
                << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
        }
    }
}

TEST(AreaAverage, UniformPicturesStayUniform) {
    for (const auto& s : {std::array{1920, 1080, 64, 64}, std::array{1, 1, 32, 32}, std::array{641, 359, 32, 32}}) {
        Bitmap source(s[0], s[1], PixelFormat::rgb24);
        for (std::size_t i = 0; i < source.bytes().size(); i += 3) {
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
    EXPECT_THROW(image::areaAverageResized(Bitmap(), 2, 2), std::invalid_argument);
    EXPECT_THROW(image::areaAverageResized(gray(1, 1, {0}), 0, 2), std::invalid_argument);
    EXPECT_THROW(image::areaAverageResized(gray(1, 1, {0}), 2, Bitmap::kMaxDimension + 1), std::invalid_argument);
}
