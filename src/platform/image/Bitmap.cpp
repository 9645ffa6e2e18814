/*
 * Keeps one rule for every bitmap with a size: the byte vector holds exactly width × height ×
 * channels bytes. Both constructors go through checkedByteCount, one to size a zeroed buffer and
 * the other to check a buffer it was handed. Cropping and releasing build on them.
 */
#include "platform/image/Bitmap.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace veradon {

namespace {

std::size_t checkedByteCount(int width, int height, PixelFormat format) {
    if (width < 0 || height < 0 || width > Bitmap::kMaxDimension || height > Bitmap::kMaxDimension) {
        throw std::invalid_argument("bitmap size out of range");
    }
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(Bitmap::channelCount(format));
}

} // namespace

Bitmap::Bitmap(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format), bytes_(checkedByteCount(width, height, format), 0) {}

Bitmap::Bitmap(int width, int height, PixelFormat format, std::vector<std::uint8_t> bytes)
    : width_(width), height_(height), format_(format), bytes_(std::move(bytes)) {
    if (bytes_.size() != checkedByteCount(width, height, format)) {
        throw std::invalid_argument("bitmap byte count does not match its size");
    }
}

std::vector<std::uint8_t> Bitmap::releaseBytes() {
    // Moving the vector out leaves the old width and height behind, so the whole object is reset
    // to keep size and bytes in step.
    std::vector<std::uint8_t> bytes = std::move(bytes_);
    *this = Bitmap();
    return bytes;
}

Bitmap Bitmap::cropped(const PixelRect& rect) const {
    // Comparing rect.x with width_ - rect.width avoids the sum rect.x + rect.width, which could
    // overflow int; the signs are checked first.
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || rect.x > width_ - rect.width ||
        rect.y > height_ - rect.height) {
        throw std::out_of_range("crop rectangle outside the bitmap");
    }
    Bitmap out(rect.width, rect.height, format_);
    const std::size_t offset = static_cast<std::size_t>(rect.x) * static_cast<std::size_t>(channels());
    for (int y = 0; y < rect.height; ++y) {
        const std::uint8_t* source = row(rect.y + y) + offset;
        std::copy(source, source + out.rowBytes(), out.row(y));
    }
    return out;
}

} // namespace veradon
