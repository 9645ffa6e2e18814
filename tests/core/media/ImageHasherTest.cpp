#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "core/media/ImageHasher.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "platform/image/Luma.hpp"
#include "support/BitmapPrinting.hpp"

using namespace veradon;

namespace {

// A gray picture of `value` with the rows [top, height − bottom) and columns [left, width − right)
// filled with a bright pattern (values 40...239) and everything outside them set to `bar`.
Bitmap barred(int width, int height, int top, int bottom, int left, int right, std::uint8_t bar = 0) {
    Bitmap out(width, height, PixelFormat::gray8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = y >= top && y < height - bottom && x >= left && x < width - right;
            out.row(y)[x] = inside ? static_cast<std::uint8_t>(40 + (x * 7 + y * 3) % 200) : bar;
        }
    }
    return out;
}

// A 640 × 270 RGB picture with gradients and blocks, bright enough that no edge reads as a bar.
Bitmap content(int width, int height) {
    Bitmap out(width, height, PixelFormat::rgb24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = out.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(60 + 180 * x / width);
            p[1] = static_cast<std::uint8_t>(((x / 40 + y / 30) % 2) ? 220 : 50);
            p[2] = static_cast<std::uint8_t>(40 + 200 * y / height);
        }
    }
    return out;
}

// `inner` placed at (left, top) on a black RGB picture of the given size.
Bitmap padded(const Bitmap& inner, int width, int height, int left, int top) {
    Bitmap out(width, height, PixelFormat::rgb24);
    for (int y = 0; y < inner.height(); ++y) std::copy(inner.row(y), inner.row(y) + inner.rowBytes(), out.row(top + y) + 3 * left);
    return out;
}

Bitmap noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(20, 235);
    Bitmap out(width, height, PixelFormat::gray8);
    for (std::size_t i = 0; i < out.bytes().size(); ++i) out.data()[i] = static_cast<std::uint8_t>(value(random));
    return out;
}

} // namespace

TEST(ImageHasher, AllBlackFramesHashToZero) {
    const ImageHasher hasher;
    for (const Bitmap& black : {Bitmap(640, 360, PixelFormat::rgb24), Bitmap(1, 1, PixelFormat::gray8), Bitmap(7, 3, PixelFormat::gray8)}) {
        const ImageHashResult result = hasher.phash(black);
        EXPECT_EQ(result.hash, 0u) << black.width() << "x" << black.height();
        EXPECT_EQ(result.grayBytes, std::vector<std::uint8_t>(1024, 0));
        EXPECT_EQ(result.lumaMean, 0.0f);
        EXPECT_EQ(result.lumaVariance, 0.0f);
    }
}

TEST(ImageHasher, AnEmptyBitmapCannotBeRead) {
    const ImageHasher hasher;
    try {
        (void)hasher.phash(Bitmap());
        FAIL() << "expected VisualFingerprintError";
    } catch (const VisualFingerprintError& error) {
        EXPECT_EQ(error.errorCase(), VisualFingerprintError::Case::imageCouldNotBeRead);
        EXPECT_STREQ(error.what(), "Could not read a video frame.");
        EXPECT_FALSE(error.url());
    }
    EXPECT_THROW((void)ImageHasher::grayscaleBytes(Bitmap(), 32, 32), VisualFingerprintError);
    EXPECT_THROW((void)ImageHasher::grayscaleBytes(Bitmap(4, 4, PixelFormat::gray8), 0, 32), VisualFingerprintError);
    EXPECT_FALSE(ImageHasher::cropBlackBars(Bitmap()));
}

TEST(ImageHasher, CropsBlackBarsOnlyWithinTheLimits) {
    struct Case {
        const char* name;
        Bitmap image;
        std::optional<PixelRect> kept;
    };
    const Case cases[] = {
        {"letterbox, rows 8...55 bright", barred(64, 64, 8, 8, 0, 0), PixelRect{0, 8, 64, 48}},
        {"pillarbox, columns 12...51 bright", barred(64, 64, 0, 0, 12, 12), PixelRect{12, 0, 40, 64}},
        {"bars on all sides", barred(64, 64, 4, 6, 3, 9), PixelRect{3, 4, 52, 54}},
        {"exactly half the rows bright", barred(64, 64, 16, 16, 0, 0), std::nullopt},
        {"33 rows bright", barred(64, 64, 16, 15, 0, 0), PixelRect{0, 16, 64, 33}},
        {"exactly half the columns bright", barred(64, 64, 0, 0, 32, 0), std::nullopt},
        {"63 rows and 63 columns bright", barred(64, 64, 1, 0, 1, 0), std::nullopt},
        {"63 rows and 62 columns bright", barred(64, 64, 1, 0, 1, 1), PixelRect{1, 1, 62, 63}},
        {"bars of mean exactly 10 are dark", barred(64, 64, 8, 8, 0, 0, 10), PixelRect{0, 8, 64, 48}},
        {"bars of mean 11 are bright", barred(64, 64, 8, 8, 0, 0, 11), std::nullopt},
        {"all black", Bitmap(64, 64, PixelFormat::gray8), std::nullopt},
        // 45 rows are exactly 8 probe rows of a 360-row frame.
        {"640x360 letterbox", barred(640, 360, 45, 45, 0, 0), PixelRect{0, 45, 640, 270}},
        // 50 rows: probe row 7 (source rows 5.47...6.25) is bright, so the crop starts at floor(5.47).
        {"uneven rows round outwards", barred(100, 50, 6, 0, 0, 0), PixelRect{0, 5, 100, 45}},
    };
    for (const Case& c : cases) {
        const std::optional<Bitmap> cropped = ImageHasher::cropBlackBars(c.image);
        ASSERT_EQ(cropped.has_value(), c.kept.has_value()) << c.name;
        if (c.kept) {
            EXPECT_EQ(*cropped, c.image.cropped(*c.kept)) << c.name;
        }
    }

    // Dark rows between bright ones do not matter.
    Bitmap striped = barred(64, 64, 8, 8, 0, 0);
    for (int y = 30; y < 34; ++y) std::fill(striped.row(y), striped.row(y) + 64, 0);
    const auto cropped = ImageHasher::cropBlackBars(striped);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(*cropped, striped.cropped({0, 8, 64, 48}));
}

// The picture inside black bars is found to the pixel of the frame, by the rule the crop follows on
// its probe; a frame too dark to tell gives none.
TEST(ImageHasher, FindsThePictureInsideBarsToThePixel) {
    struct Case {
        const char* name;
        Bitmap gray;
        std::optional<PictureBounds> picture;
    };
    const Case cases[] = {
        {"no bars", barred(360, 200, 0, 0, 0, 0), PictureBounds{}},
        {"letterbox of 25 rows each", barred(360, 200, 25, 25, 0, 0), PictureBounds{0, 0.125, 1, 0.875}},
        {"pillarbox of 45 and 44 columns", barred(360, 200, 0, 0, 45, 44), PictureBounds{0.125, 0, 316.0 / 360, 1}},
        {"a single dark row at the top", barred(360, 200, 1, 0, 0, 0), PictureBounds{0, 0.005, 1, 1}},
        {"bars of mean exactly 10 are dark", barred(360, 200, 25, 25, 0, 0, 10), PictureBounds{0, 0.125, 1, 0.875}},
        {"bars of mean 11 are picture", barred(360, 200, 25, 25, 0, 0, 11), PictureBounds{}},
        {"101 of 200 rows bright", barred(360, 200, 50, 49, 0, 0), PictureBounds{0, 0.25, 1, 0.755}},
        {"exactly half the rows bright", barred(360, 200, 50, 50, 0, 0), std::nullopt},
        {"exactly half the columns bright", barred(360, 200, 0, 0, 90, 90), std::nullopt},
        {"all black", Bitmap(360, 200, PixelFormat::gray8), std::nullopt},
        {"an empty bitmap", Bitmap(), std::nullopt},
        {"a colour bitmap is no gray one", Bitmap(360, 200, PixelFormat::rgb24), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageHasher::pictureBounds(c.gray), c.picture) << c.name;
    }
}

TEST(ImageHasher, BarredFramesHashLikeTheirContent) {
    const ImageHasher hasher;
    const Bitmap wide = content(640, 270);
    const Bitmap narrow = content(480, 270);
    struct Case {
        const char* name;
        Bitmap inner;
        Bitmap framed;
        PictureBounds picture; // of the framed one
    };
    const Case cases[] = {
        {"letterbox", wide, padded(wide, 640, 360, 0, 45), PictureBounds{0, 0.125, 1, 0.875}},
        {"pillarbox", narrow, padded(narrow, 640, 270, 80, 0), PictureBounds{0.125, 0, 0.875, 1}},
    };
    for (const Case& c : cases) {
        const ImageHashResult plain = hasher.phash(c.inner);
        EXPECT_EQ(plain.picture, PictureBounds{}) << c.name;
        ImageHashResult framed = hasher.phash(c.framed);
        // Alike in all but where the picture lies in the frame.
        EXPECT_EQ(framed.picture, c.picture) << c.name;
        framed.picture = plain.picture;
        EXPECT_EQ(framed, plain) << c.name;
        EXPECT_NE(plain.hash, 0u) << c.name;
    }
}

TEST(ImageHasher, GrayPictureIsStretchedToTheRequestedSize) {
    // Rows: dark-dark-white-white, then mid gray; 4 × 2 stretched to 2 × 4.
    const Bitmap image(4, 2, PixelFormat::gray8, {0, 0, 255, 255, 100, 100, 100, 100});
    EXPECT_EQ(ImageHasher::grayscaleBytes(image, 2, 4), (std::vector<std::uint8_t>{0, 255, 0, 255, 100, 100, 100, 100}));
    const Bitmap red(3, 1, PixelFormat::rgb24, {255, 0, 0, 255, 0, 0, 255, 0, 0});
    EXPECT_EQ(ImageHasher::grayscaleBytes(red, 1, 1), std::vector<std::uint8_t>{76});
}

// The colour picture holds, per cell of a 16 × 16 grid, the BT.601 blue-difference chroma and then
// the red-difference chroma of the cell's mean colour: yellow and lilac of one brightness have one
// gray picture and two colours. A gray frame has no colour picture.
TEST(ImageHasher, ColourPictureIsTheChromaOfEachCell) {
    constexpr std::uint8_t yellow[] = {255, 215, 0};
    constexpr std::uint8_t lilac[] = {255, 165, 255};
    Bitmap halves(64, 48, PixelFormat::rgb24);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) std::copy_n(x < 32 ? yellow : lilac, 3, halves.row(y) + 3 * x);
    }
    const ImageHashResult result = ImageHasher().phash(halves);
    EXPECT_EQ(result.grayBytes, std::vector<std::uint8_t>(1024, 202));
    ASSERT_EQ(result.colourBytes.size(), 512u);
    for (std::size_t cell = 0; cell < 256; ++cell) {
        const bool left = cell % 16 < 8;
        EXPECT_EQ(result.colourBytes[cell], left ? 14 : 158) << cell;
        EXPECT_EQ(result.colourBytes[256 + cell], left ? 165 : 166) << cell;
    }

    Bitmap gray(64, 48, PixelFormat::gray8);
    std::fill(gray.data(), gray.data() + gray.bytes().size(), 202);
    EXPECT_TRUE(ImageHasher().phash(gray).colourBytes.empty());

    // Gray is neutral; the most saturated primaries reach the ends of the byte.
    EXPECT_EQ(image::chromaBlue(77, 77, 77), 128);
    EXPECT_EQ(image::chromaRed(77, 77, 77), 128);
    EXPECT_EQ(image::chromaBlue(0, 0, 255), 255);
    EXPECT_EQ(image::chromaBlue(255, 255, 0), 1);
    EXPECT_EQ(image::chromaRed(255, 0, 0), 255);
    EXPECT_EQ(image::chromaRed(0, 255, 255), 1);
}

TEST(ImageHasher, MeanAndPopulationVariance) {
    // Left half black, right half white: only 32 probe columns are bright, so nothing is cropped.
    Bitmap halves(64, 64, PixelFormat::gray8);
    for (int y = 0; y < 64; ++y) std::fill(halves.row(y) + 32, halves.row(y) + 64, 255);
    const ImageHashResult result = ImageHasher().phash(halves);
    EXPECT_EQ(result.lumaMean, 127.5f);
    EXPECT_EQ(result.lumaVariance, 16256.25f);
    EXPECT_EQ(result.grayBytes[15], 0);
    EXPECT_EQ(result.grayBytes[16], 255);
}

TEST(ImageHasher, HashIsTheMedianTestOfTheLowestFrequencies) {
    const ImageHasher hasher;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        // A 32 × 32 gray frame is its own picture; the 2-D DCT is computed here directly.
        const Bitmap frame = noise(32, 32, seed);
        const ImageHashResult result = hasher.phash(frame);
        ASSERT_EQ(result.grayBytes, frame.bytes()) << seed;

        std::array<long double, 64> coefficients{};
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
                long double sum = 0;
                for (int y = 0; y < 32; ++y) {
                    for (int x = 0; x < 32; ++x) {
                        sum += frame.row(y)[x] * std::cos(std::numbers::pi_v<long double> * v * (2 * y + 1) / 64) *
                               std::cos(std::numbers::pi_v<long double> * u * (2 * x + 1) / 64);
                    }
                }
                coefficients[static_cast<std::size_t>(8 * v + u)] = sum;
            }
        }
        auto sorted = coefficients;
        std::sort(sorted.begin(), sorted.end());
        std::uint64_t expected = 0;
        for (std::size_t i = 0; i < 64; ++i) {
            if (coefficients[i] > sorted[32]) expected |= std::uint64_t{1} << i;
        }
        EXPECT_EQ(result.hash, expected) << seed;
        EXPECT_LE(std::popcount(result.hash), 31) << seed;

        long double mean = 0;
        for (const auto value : frame.bytes()) mean += value;
        mean /= 1024;
        long double variance = 0;
        for (const auto value : frame.bytes()) variance += (value - mean) * (value - mean);
        variance /= 1024;
        EXPECT_FLOAT_EQ(result.lumaMean, static_cast<float>(mean)) << seed;
        EXPECT_FLOAT_EQ(result.lumaVariance, static_cast<float>(variance)) << seed;
    }
}

TEST(ImageHasher, NeverSetsMoreThan31Bits) {
    const ImageHasher hasher;
    for (unsigned seed = 10; seed < 40; ++seed) {
        const ImageHashResult result = hasher.phash(noise(48 + static_cast<int>(seed), 40, seed));
        EXPECT_LE(std::popcount(result.hash), 31) << seed;
        EXPECT_GT(std::popcount(result.hash), 0) << seed;
    }
}

TEST(ImageHasher, SameFrameSameResultEverywhere) {
    // Pinned output for one synthetic frame: a change here means hashes stored by an earlier build
    // or on another machine no longer match.
    const ImageHashResult result = ImageHasher().phash(content(640, 270));
    EXPECT_EQ(result.hash, 0x6655fc55f844b811u);
    EXPECT_EQ(result.lumaMean, 143126.0f / 1024.0f);
    EXPECT_EQ(result.lumaVariance, 2331.14502f);
}
