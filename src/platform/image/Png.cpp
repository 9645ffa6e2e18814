/*
 * Converts between PNG data and Bitmap, in memory or through files. Decoding checks the signature,
 * reads the header, settles on 8-bit samples, reads all rows into one buffer and then blends any
 * alpha over black. Encoding runs the rows of a bitmap through libpng into a growing vector.
 * libpng failures leave their text in an ErrorState and jump back to a small helper that returns
 * false, upon which the caller throws PngError with that text.
 */
#include "platform/image/Png.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "platform/files/handles/FileError.hpp"
#include "platform/files/io/FileReading.hpp"

// libpng reports errors by longjmp. Every function below that sets a jump target holds nothing
// with a destructor, and all C++ objects (buffers, row pointers) are made before it or after it
// returns, so no jump ever crosses a C++ frame.

namespace veradon::image {

namespace {

struct ErrorState {
    char message[256] = "invalid PNG data";
};

// libpng requires that an error handler does not return. The text is copied, cut to the array's
// size if longer, because it must outlast the jump to the setjmp of the helper now running.
void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

struct MemorySource {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // The offset never passes size, so the subtraction cannot wrap, whereas offset + length might.
    // png_error does not return, so the copy below runs only with enough bytes left.
    if (length > source->size - source->offset) png_error(png, "PNG data ends early");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on every way out of decodePng, including the throw when the reader exists but its info
    // struct could not be made; info is still null then.
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct Layout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0; // after the transforms: 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA, 8 bits each
    std::size_t rowBytes = 0;
};

// Reads the header and sets up the transforms to 8-bit gray, gray+alpha, RGB or RGBA.
bool readHeader(png_structp png, png_infop info, Layout* layout) {
    // setjmp returns 0 on the direct call. A libpng error further down arrives here a second time
    // with a nonzero value and ends the function with false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Transparency stored apart from the pixels becomes an alpha channel, so a palette picture
    // with a tRNS chunk comes out with 4 channels, and an RGB one likewise.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) {
#ifdef PNG_READ_SCALE_16_TO_8_SUPPORTED
        png_set_scale_16(png);
#else
        png_set_strip_16(png);
#endif
    }
    png_set_interlace_handling(png);
    // Applies the transforms requested above to the info struct. Channels and row bytes must be
    // read after this call, or they would describe the file's own layout and the row buffer would
    // get the wrong size.
    png_read_update_info(png, info);
    layout->width = png_get_image_width(png, info);
    layout->height = png_get_image_height(png, info);
    layout->channels = png_get_channels(png, info);
    layout->rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    // Goes through all the passes of an interlaced picture by itself, which relies on the
    // interlace handling having been turned on in readHeader.
    png_read_image(png, rows);
    return true;
}

std::uint8_t overBlack(std::uint8_t value, std::uint8_t alpha) {
    // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    // Alpha 255 keeps the value and alpha 0 gives 0.
    return static_cast<std::uint8_t>((unsigned{value} * alpha + 127u) / 255u);
}

} // namespace

Bitmap decodePng(std::span<const std::uint8_t> data) {
    // The length is tested first because the signature check reads 8 bytes.
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) throw PngError("not a PNG file");
    // Declared before the reader so that it is destroyed after it, as libpng holds a pointer to
    // it.
    ErrorState error;
    ReadStruct read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
    if (!read.png) throw PngError("cannot create a PNG reader");
    read.info = png_create_info_struct(read.png);
    if (!read.info) throw PngError("cannot create a PNG reader");
    // Makes an oversized picture fail while its header is read, before any pixel buffer is
    // allocated. It also keeps the later casts of width and height to int in range.
    png_set_user_limits(read.png, Bitmap::kMaxDimension, Bitmap::kMaxDimension);
    MemorySource source{data.data(), data.size(), 0};
    png_set_read_fn(read.png, &source, readFromMemory);

    Layout layout;
    if (!readHeader(read.png, read.info, &layout)) throw PngError(error.message);
    // Rows must be tightly packed, since the buffer may become the bitmap's bytes unchanged and
    // the alpha loops index it without row gaps.
    if (layout.channels < 1 || layout.channels > 4 ||
        layout.rowBytes != std::size_t{layout.width} * static_cast<std::size_t>(layout.channels)) {
        throw PngError("unsupported PNG layout");
    }
    std::vector<std::uint8_t> pixels(layout.rowBytes * layout.height);
    std::vector<png_bytep> rows(layout.height);
    // These pointers lead into pixels, which must not be resized or moved until readRows has
    // returned.
    for (png_uint_32 y = 0; y < layout.height; ++y) rows[y] = pixels.data() + std::size_t{y} * layout.rowBytes;
    if (!readRows(read.png, rows.data())) throw PngError(error.message);

    const int width = static_cast<int>(layout.width);
    const int height = static_cast<int>(layout.height);
    const std::size_t count = std::size_t{layout.width} * layout.height;
    // One and three channels already match a bitmap format, so the buffer is moved in without a
    // copy. Two and four need a second, smaller buffer for the blended colours.
    switch (layout.channels) {
    case 1: return Bitmap(width, height, PixelFormat::gray8, std::move(pixels));
    case 3: return Bitmap(width, height, PixelFormat::rgb24, std::move(pixels));
    case 2: {
        Bitmap gray(width, height, PixelFormat::gray8);
        for (std::size_t i = 0; i < count; ++i) gray.data()[i] = overBlack(pixels[2 * i], pixels[2 * i + 1]);
        return gray;
    }
    // Only 4 channels can arrive here, given the range check above.
    default: {
        Bitmap rgb(width, height, PixelFormat::rgb24);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t alpha = pixels[4 * i + 3];
            for (std::size_t c = 0; c < 3; ++c) rgb.data()[3 * i + c] = overBlack(pixels[4 * i + c], alpha);
        }
        return rgb;
    }
    }
}

Bitmap readPngFile(const std::filesystem::path& path) {
    std::string data;
    try {
        data = ReadableFile::contents(path, kMaximumPngFileSize, ReadableFile::Links::follow);
    } catch (const FileError& error) {
        // Reports a failed read as the same exception type as a failed decode, with the path
        // added.
        throw PngError("cannot read " + path.string() + ": " + error.what());
    }
    return decodePng(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

namespace {

struct WriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStruct() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void writeToMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    // The exception is caught here so that it does not travel through libpng's C frames. The flag
    // moves png_error out of the handler, because jumping out of a catch block would skip the end
    // of the exception's handling.
    bool grown = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown) png_error(png, "out of memory");
}

// Nothing is buffered on the way to the vector, so there is nothing to flush.
void flushMemory(png_structp) {}

bool writeImage(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int colorType,
                png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    // libpng needs this order: the header fields, the chunks before the image, the rows, then the
    // end chunk.
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::vector<std::uint8_t> encodePng(const Bitmap& bitmap) {
    if (bitmap.empty()) throw PngError("cannot write an empty picture");
    ErrorState error;
    WriteStruct write;
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
    if (!write.png) throw PngError("cannot create a PNG writer");
    write.info = png_create_info_struct(write.png);
    if (!write.info) throw PngError("cannot create a PNG writer");
    std::vector<std::uint8_t> out;
    png_set_write_fn(write.png, &out, writeToMemory, flushMemory);

    // libpng takes non-const row pointers but does not change the rows without write transforms.
    std::vector<png_bytep> rows(static_cast<std::size_t>(bitmap.height()));
    for (int y = 0; y < bitmap.height(); ++y) rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(bitmap.row(y));
    const int colorType = bitmap.format() == PixelFormat::gray8 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
    if (!writeImage(write.png, write.info, static_cast<png_uint_32>(bitmap.width()),
                    static_cast<png_uint_32>(bitmap.height()), colorType, rows.data())) {
        throw PngError(error.message);
    }
    return out;
}

void writePngFile(const std::filesystem::path& path, const Bitmap& bitmap) {
    // Encoding comes before opening, so a picture that cannot be encoded leaves an existing file
    // at this path untouched.
    const std::vector<std::uint8_t> data = encodePng(bitmap);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw PngError("cannot create " + path.string());
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Closing flushes the remaining bytes, so the check after it also catches a write that fails
    // only at that point.
    file.close();
    if (!file) throw PngError("cannot write " + path.string());
}

} // namespace veradon::image
