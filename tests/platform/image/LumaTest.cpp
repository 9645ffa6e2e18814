/*
 * Compares the gray conversion with the rounded weighted sum computed pixel by pixel. One test
 * runs through every possible colour, the other through sizes that leave different remainders when
 * pixels are handled in blocks. Both report only the first wrong pixel, so a failure stays
 * readable.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "platform/image/Luma.hpp"

using namespace veradon;

namespace {

// The first pixel whose gray byte is not (299·R + 587·G + 114·B + 500) / 1000, or "" when none.
std::string firstWrongPixel(const Bitmap& rgb, const Bitmap& gray) {
    if (gray.format() != PixelFormat::gray8 || gray.width() != rgb.width() || gray.height() != rgb.height()) {
        return "not a gray bitmap of the same size";
    }
    // One pointer can walk the whole picture, three bytes per gray byte, because rows have no
    // padding between them.
    const std::uint8_t* in = rgb.data();
    for (std::size_t i = 0; i < gray.bytes().size(); ++i, in += 3) {
        // The weights add up to 1000, so white gives (255000 + 500) / 1000 = 255 and the result
        // always fits a byte.
        const unsigned expected = (299u * in[0] + 587u * in[1] + 114u * in[2] + 500u) / 1000u;
        if (gray.bytes()[i] != expected) {
            return "pixel " + std::to_string(i) + " (" + std::to_string(in[0]) + "," + std::to_string(in[1]) + "," +
                   std::to_string(in[2]) + "): " + std::to_string(gray.bytes()[i]) + " instead of " +
                   std::to_string(expected);
        }
    }
    return "";
}

} // namespace

TEST(Luma, EveryColourGetsTheRoundedWeightedSum) {
    // 4096 × 4096 pixels hold each of the 2^24 colours once.
    Bitmap rgb(4096, 4096, PixelFormat::rgb24);
    std::uint8_t* out = rgb.data();
    for (std::uint32_t colour = 0; colour < (1u << 24); ++colour, out += 3) {
        // The counter is split into its three bytes, and each cast drops the higher bits: 0x0A0B0C
        // becomes 10, 11, 12.
        out[0] = static_cast<std::uint8_t>(colour >> 16);
        out[1] = static_cast<std::uint8_t>(colour >> 8);
        out[2] = static_cast<std::uint8_t>(colour);
    }
    EXPECT_EQ(firstWrongPixel(rgb, image::grayscale(rgb)), "");
}

TEST(Luma, EveryPixelOfAnySizeIsConverted) {
    std::mt19937 random(3);
    struct Case {
        int width, height;
    };
    // Rows are packed, so the pixel count decides where whole blocks end and single pixels begin.
    const Case cases[] = {{1, 1}, {2, 1}, {1, 7}, {15, 1}, {16, 1}, {17, 1}, {21, 1}, {5, 7},
                          {32, 1}, {33, 3}, {360, 202}, {359, 201}, {1, 1000}};
    // With packed rows a block may run across row ends, as it can in 5 × 7, so results must not
    // depend on where a row stops.
    for (const Case& c : cases) {
        Bitmap rgb(c.width, c.height, PixelFormat::rgb24);
        for (std::size_t i = 0; i < rgb.bytes().size(); ++i) rgb.data()[i] = static_cast<std::uint8_t>(random());
        EXPECT_EQ(firstWrongPixel(rgb, image::grayscale(rgb)), "") << c.width << "x" << c.height;
    }
}
