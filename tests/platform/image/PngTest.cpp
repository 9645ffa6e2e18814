/*
 * Checks PNG reading and writing against pictures whose bytes are known in advance. The encoder's
 * own output is read back for the round trips; other kinds of file are described as a `RawPng`,
 * written to memory by `encodeRaw` with libpng directly, and handed to `decodePng`. The result is
 * compared with a picture built by `gray` or `rgb`. The remaining tests give damaged, empty or
 * oversized input and expect a `PngError`.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image/Png.hpp"
#include "support/BitmapPrinting.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

// Raw PNG writer for inputs our encoder never produces (16-bit, palette, alpha, low bit depths,
// interlacing). `rows` holds packed rows in the file's own sample layout.
struct RawPng {
    // The tables below fill these fields by position, so a field put in between would shift the
    // values after it.
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    int interlace = PNG_INTERLACE_NONE;
    // One entry for each of the `height` rows, long enough for its samples packed into whole
    // bytes: libpng reads that many without knowing the vector's length. Four 1-bit grays take one
    // byte, two 16-bit RGB pixels take twelve.
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> paletteAlpha;
    std::optional<png_color_16> transparentColor;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Given a null flush function, libpng would use its own, which takes the io pointer for a `FILE`;
// here that pointer is the output vector.
void noFlush(png_structp) {}

// libpng reports an error by jumping back to the `setjmp`, which skips destructors. So this
// function holds no C++ object that needs one; the vectors live in `encodeRaw`, which still frees
// the structs when false comes back.
bool writeRaw(png_structp png, png_infop info, const RawPng* raw, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(raw->width), static_cast<png_uint_32>(raw->height), raw->bitDepth,
                 raw->colorType, raw->interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!raw->palette.empty()) png_set_PLTE(png, info, raw->palette.data(), static_cast<int>(raw->palette.size()));
    if (!raw->paletteAlpha.empty()) {
        png_set_tRNS(png, info, raw->paletteAlpha.data(), static_cast<int>(raw->paletteAlpha.size()), nullptr);
    }
    if (raw->transparentColor) {
        png_color_16 color = *raw->transparentColor;
        png_set_tRNS(png, info, nullptr, 0, &color);
    }
    png_write_info(png, info);
    // Writes all passes of an interlaced file by itself, so the rows are the whole picture in
    // plain order even for Adam7.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

std::vector<std::uint8_t> encodeRaw(const RawPng& raw) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> out;
    png_set_write_fn(png, &out, appendBytes, noFlush);
    std::vector<png_bytep> rows;
    for (const auto& row : raw.rows) rows.push_back(const_cast<png_bytep>(row.data()));
    const bool ok = writeRaw(png, info, &raw, rows.data());
    png_destroy_write_struct(&png, &info);
    EXPECT_TRUE(ok);
    return out;
}

Bitmap gray(int width, int height, std::vector<std::uint8_t> bytes) {
    return Bitmap(width, height, PixelFormat::gray8, std::move(bytes));
}
Bitmap rgb(int width, int height, std::vector<std::uint8_t> bytes) {
    return Bitmap(width, height, PixelFormat::rgb24, std::move(bytes));
}

} // namespace

TEST(Png, RoundTripsRgbAndGrayThroughFiles) {
    const test::TempDir dir;
    Bitmap colour(37, 23, PixelFormat::rgb24);
    Bitmap shade(5, 300, PixelFormat::gray8);
    for (std::size_t i = 0; i < colour.bytes().size(); ++i) colour.data()[i] = static_cast<std::uint8_t>(i * 7 + i / 5);
    for (std::size_t i = 0; i < shade.bytes().size(); ++i) shade.data()[i] = static_cast<std::uint8_t>(i * 13);
    for (const Bitmap* bitmap : {&colour, &shade}) {
        // Both pictures use this one path, so the second write has to replace the first file.
        const auto path = dir / "picture.png";
        image::writePngFile(path, *bitmap);
        EXPECT_EQ(image::readPngFile(path), *bitmap);
        EXPECT_EQ(image::decodePng(image::encodePng(*bitmap)), *bitmap);
    }
}

TEST(Png, DecodesEveryKindTo8BitGrayOrRgb) {
    png_color_16 grayKey{};
    grayKey.gray = 50;
    struct Case {
        const char* name;
        RawPng file;
        Bitmap expected;
    };
    // Samples below 8 bits are stretched to the full range: 0x3F holds 3 and 15, which become 3 ·
    // 17 = 51 and 255. The 2-bit palette byte 0b00011000 holds the indices 0, 1, 2 and two bits of
    // padding. In the 16-bit RGBA case 0x8000 gives 32768 / 257 = 127.502, rounded to 128.
    const Case cases[] = {
        // 16-bit samples are scaled, not truncated to their high byte: 0x00FF -> 1, 0xFF00 -> 254.
        {"rgb 16-bit",
         {2, 1, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, {{0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x80, 0xFF, 0x12, 0x34, 0xFF, 0x00}}, {}, {}, {}},
         rgb(2, 1, {255, 0, 1, 128, 18, 254})},
        {"gray 16-bit", {2, 1, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0x00, 0x00, 0xFF, 0xFF}}, {}, {}, {}},
         gray(2, 1, {0, 255})},
        {"gray 1-bit", {4, 1, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0b10100000}}, {}, {}, {}},
         gray(4, 1, {255, 0, 255, 0})},
        {"gray 4-bit", {2, 1, 4, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0x3F}}, {}, {}, {}}, gray(2, 1, {51, 255})},
        {"palette", {3, 1, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, {{2, 0, 1}}, {{10, 20, 30}, {40, 50, 60}, {200, 100, 0}}, {}, {}},
         rgb(3, 1, {200, 100, 0, 10, 20, 30, 40, 50, 60})},
        // Palette transparency: entry 0 opaque, entry 1 fully transparent, entry 2 half (128).
        {"palette with alpha", {3, 1, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, {{0b00011000}}, {{10, 20, 30}, {40, 50, 60}, {200, 100, 0}}, {255, 0, 128}, {}},
         rgb(3, 1, {10, 20, 30, 0, 0, 0, 100, 50, 0})},
        // Gray + alpha over black: 200 · 128 / 255 = 100.4 -> 100.
        {"gray alpha", {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, {{200, 128, 90, 255}}, {}, {}, {}}, gray(2, 1, {100, 90})},
        {"rgba", {2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, {{255, 128, 1, 0, 10, 20, 30, 255}}, {}, {}, {}},
         rgb(2, 1, {0, 0, 0, 10, 20, 30})},
        {"rgba 16-bit", {1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, {{0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF}}, {}, {}, {}},
         rgb(1, 1, {255, 128, 0})},
        // A transparent gray key colour becomes black; other values stay.
        {"gray with key colour", {2, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{50, 51}}, {}, {}, grayKey}, gray(2, 1, {0, 51})},
        {"interlaced rgb",
         {3, 3, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
          {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}, {19, 20, 21, 22, 23, 24, 25, 26, 27}}, {}, {}, {}},
         rgb(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})},
    };
    for (const Case& c : cases) {
        const auto data = encodeRaw(c.file);
        Bitmap decoded;
        // A throw leaves `decoded` empty, so the comparison fails too and the other kinds are
        // still tried.
        EXPECT_NO_THROW(decoded = image::decodePng(data)) << c.name;
        EXPECT_EQ(decoded, c.expected) << c.name;
    }
}

TEST(Png, BrokenInputsThrow) {
    std::vector<std::uint8_t> noise(4096);
    // The product is shifted after multiplying and cut to its bits 13 to 20: scattered bytes that
    // deflate can hardly shrink, which keeps the middle of the file inside the image data.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    const auto valid = image::encodePng(gray(64, 64, noise)); // image data fills most of the file
    const std::vector<std::uint8_t> truncated(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2));
    std::vector<std::uint8_t> corrupted = valid;
    corrupted[valid.size() / 2] ^= 0xFF; // breaks the image data's checksum
    const std::vector<std::uint8_t> notPng{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    for (const auto& data : {truncated, corrupted, notPng}) EXPECT_THROW((void)image::decodePng(data), PngError);
    EXPECT_THROW((void)image::decodePng({}), PngError);

    const test::TempDir dir;
    EXPECT_THROW((void)image::readPngFile(dir / "missing.png"), PngError);
    EXPECT_THROW((void)image::encodePng(Bitmap()), PngError);
    EXPECT_THROW(image::writePngFile(dir / "no-such-folder" / "x.png", gray(1, 1, {0})), PngError);
}

TEST(Png, RefusesPicturesLargerThanABitmapMayBe) {
    RawPng wide{Bitmap::kMaxDimension + 1, 1, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {}, {}, {}, {}};
    // One bit per pixel, rounded up to whole bytes. The width is one past the limit, the smallest
    // that must be refused, while the row stays small.
    wide.rows.push_back(std::vector<std::uint8_t>((Bitmap::kMaxDimension + 1 + 7) / 8, 0));
    EXPECT_THROW((void)image::decodePng(encodeRaw(wide)), PngError);
}
