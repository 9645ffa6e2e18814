/*
 * Scales a frame into a padded scratch buffer, then copies the visible part of each row into a
 * tightly packed bitmap. The swscale context and the buffer are both kept between calls: the
 * context is renewed when the sizes or the format change, the buffer when a picture needs more
 * room. Both scaling and copying take the row distance from the same layout function, so they must
 * be changed together.
 */
#include "platform/media/RgbScaler.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <stdexcept>
#include <utility>
#include <vector>

namespace veradon {
namespace {

constexpr int kAlignment = 64;
// swscale's vector code handles up to 32 pixels at a time; a row is padded to whole blocks and the
// buffer gets one alignment unit more after the last row.
constexpr int kPixelBlock = 32;

int roundedUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

} // namespace

void RgbScaler::ContextFree::operator()(SwsContext* context) const { sws_freeContext(context); }
void RgbScaler::BufferFree::operator()(std::uint8_t* bytes) const { av_free(bytes); }

RgbScaler::RgbScaler() = default;
RgbScaler::~RgbScaler() = default;
RgbScaler::RgbScaler(RgbScaler&&) noexcept = default;
RgbScaler& RgbScaler::operator=(RgbScaler&&) noexcept = default;

RgbScaler::Layout RgbScaler::layout(int width, int height) {
    // Width 20 is padded to 32 pixels, which is 96 bytes, and then to a stride of 128.
    const int stride = roundedUp(roundedUp(width, kPixelBlock) * 3, kAlignment);
    return Layout{stride, static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) + kAlignment};
}

void RgbScaler::scaleInto(const AVFrame* frame, int width, int height, std::uint8_t* destination) {
    const auto source = static_cast<AVPixelFormat>(frame->format);
    // sws_getCachedContext either reuses the context it is given or frees it and makes another.
    // Ownership is therefore released before the call and the result taken back after it; keeping
    // the old pointer as well could free it twice.
    SwsContext* context = sws_getCachedContext(context_.release(), frame->width, frame->height, source, width, height,
                                               AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    context_.reset(context);
    if (!context) throw std::runtime_error("unsupported pixel format");
    // The source's own matrix and range, as ffmpeg's scale filter applies them; RGB is full range.
    int* inverseTable = nullptr;
    int sourceRange = 0;
    int* table = nullptr;
    int destinationRange = 0;
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    if (sws_getColorspaceDetails(context, &inverseTable, &sourceRange, &table, &destinationRange, &brightness,
                                 &contrast, &saturation) >= 0) {
        // A range the frame leaves unspecified keeps what swscale reported for the source; a
        // stated one overrides it.
        if (frame->color_range != AVCOL_RANGE_UNSPECIFIED) sourceRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        const int* coefficients = sws_getCoefficients(frame->colorspace);
        sws_setColorspaceDetails(context, coefficients, sourceRange, coefficients, 1, brightness, contrast, saturation);
    }
    std::uint8_t* planes[4] = {destination, nullptr, nullptr, nullptr};
    int strides[4] = {layout(width, height).stride, 0, 0, 0};
    const int rows = sws_scale(context, frame->data, frame->linesize, 0, frame->height, planes, strides);
    if (rows <= 0) throw std::runtime_error("no row was scaled");
}

Bitmap RgbScaler::scale(const AVFrame* frame, int width, int height, std::vector<std::uint8_t> bytes) {
    const Layout padded = layout(width, height);
    if (bufferSize_ < padded.size) {
        // The old buffer goes first, so that the two are never held together. Its size is zeroed
        // before the allocation, so a failed one makes the next call allocate again.
        buffer_.reset();
        bufferSize_ = 0;
        buffer_.reset(static_cast<std::uint8_t*>(av_malloc(padded.size)));
        if (!buffer_) throw std::bad_alloc();
        bufferSize_ = padded.size;
    }
    scaleInto(frame, width, height, buffer_.get());
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // Clearing keeps the vector's capacity, so memory handed in by the caller is reused when it is
    // large enough.
    bytes.clear();
    bytes.reserve(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = buffer_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(padded.stride);
        // Only the visible bytes are copied: 60 of each 128-byte row at width 20.
        bytes.insert(bytes.end(), row, row + rowBytes);
    }
    return Bitmap(width, height, PixelFormat::rgb24, std::move(bytes));
}

} // namespace veradon
