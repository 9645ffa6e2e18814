#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image/PixelRect.hpp"

namespace veradon {

// The pixel layouts a bitmap can hold: one gray byte a pixel, or red, green and blue bytes.
enum class PixelFormat { gray8, rgb24 };

// A decoded picture: rows top first, each row left to right, tightly packed (a row is exactly
// width × channels bytes). A value type; an empty bitmap (0 by 0) stands for "no picture".
class Bitmap {
public:
    // Largest width or height a bitmap may have; keeps every byte count and the integer sums of the
    // resampler far from overflow.
    static constexpr int kMaxDimension = 32768;

    Bitmap() = default;
    // A black bitmap. Throws std::invalid_argument for a negative or too large size.
    Bitmap(int width, int height, PixelFormat format);
    // Takes the bytes as they are; throws std::invalid_argument when their count is not
    // width × height × channels or the size is out of range.
    Bitmap(int width, int height, PixelFormat format, std::vector<std::uint8_t> bytes);

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    int channels() const { return channelCount(format_); }
    bool empty() const { return width_ == 0 || height_ == 0; }
    std::size_t rowBytes() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(channels()); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* row(int y) { return bytes_.data() + static_cast<std::size_t>(y) * rowBytes(); }
    const std::uint8_t* row(int y) const { return bytes_.data() + static_cast<std::size_t>(y) * rowBytes(); }

    // Gives up the bytes, memory and all, leaving an empty bitmap: for the memory to be reused.
    std::vector<std::uint8_t> releaseBytes();

    // The pixels inside `rect`, which must lie within the bitmap (std::out_of_range otherwise).
    Bitmap cropped(const PixelRect& rect) const;

    static int channelCount(PixelFormat format) { return format == PixelFormat::gray8 ? 1 : 3; }

    bool operator==(const Bitmap& other) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::gray8;
    std::vector<std::uint8_t> bytes_;
};

} // namespace veradon
