#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/image/Bitmap.hpp"

struct AVFrame;
struct SwsContext;

namespace veradon {

// Converts decoded frames to full-range RGB of a chosen size with swscale's bicubic filter, using
// the source's own colour matrix and range. swscale writes whole blocks of pixels and may run past
// the end of a row that is not a multiple of its block width, so it always scales into a padded,
// aligned buffer of its own, kept for the next frame, and the rows are copied into the bitmap
// afterwards.
//
// Threading: an instance belongs to one thread at a time (it caches the swscale context).
class RgbScaler {
public:
    // The destination swscale writes into for a width × height RGB picture.
    struct Layout {
        int stride = 0;        // bytes from one row to the next: rows padded and 64-byte aligned
        std::size_t size = 0;  // bytes to allocate, padding after the last row included
    };

    RgbScaler();
    ~RgbScaler();
    RgbScaler(RgbScaler&&) noexcept;
    RgbScaler& operator=(RgbScaler&&) noexcept;

    static Layout layout(int width, int height);

    // The frame scaled to width × height, its bytes written into `bytes`' memory (cleared first) when
    // it holds them. Throws std::runtime_error when swscale cannot convert the frame's pixel format or
    // scales no row.
    Bitmap scale(const AVFrame* frame, int width, int height, std::vector<std::uint8_t> bytes = {});

    // Scales into `destination`, which holds layout(width, height).size bytes with rows
    // layout(width, height).stride apart. Exposed so that tests can watch the bytes after it.
    void scaleInto(const AVFrame* frame, int width, int height, std::uint8_t* destination);

private:
    struct ContextFree {
        void operator()(SwsContext* context) const;
    };
    struct BufferFree {
        void operator()(std::uint8_t* bytes) const;
    };
    std::unique_ptr<SwsContext, ContextFree> context_;
    std::unique_ptr<std::uint8_t, BufferFree> buffer_;
    std::size_t bufferSize_ = 0;
};

} // namespace veradon
