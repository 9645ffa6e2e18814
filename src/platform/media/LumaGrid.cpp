/*
 * Averages samples of a frame's first component into grid cells and scales the means to levels of
 * 255, so that pictures of different sizes and bit depths can be compared cell by cell. The pixel
 * format's descriptor drives the reading: it says where each sample lies, how wide it is and in
 * which byte order. Comparison then works on the finished grids alone and needs no frame.
 */
#include "platform/media/LumaGrid.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace veradon {

std::optional<LumaGrid> LumaGrid::of(const AVFrame* frame) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    constexpr std::uint64_t kNoLumaPlane = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL |
                                           AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT;
    if (!desc || (desc->flags & kNoLumaPlane) || desc->nb_components < 1 || frame->width <= 0 || frame->height <= 0)
        return std::nullopt;
    const AVComponentDescriptor& luma = desc->comp[0];
    const std::uint8_t* plane = frame->data[luma.plane];
    if (!plane || luma.depth <= 0 || luma.depth > 16) return std::nullopt;
    // Depth and shift together tell the bytes per sample: 10 bits shifted up by 6 span 16 bits, so
    // two bytes are read, while 8 bits unshifted need one.
    const bool wide = luma.depth + luma.shift > 8;
    const bool bigEndian = (desc->flags & AV_PIX_FMT_FLAG_BE) != 0;
    const float scale = 255.0f / static_cast<float>((1 << luma.depth) - 1);

    // Every few pixels in each direction: about 256 samples per cell of a large picture.
    const int step = std::max(1, std::min(frame->width, frame->height) / (kCells * 16));
    std::array<double, kCellCount> sums{};
    std::array<int, kCellCount> counts{};
    for (int y = 0; y < frame->height; y += step) {
        const std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * frame->linesize[luma.plane];
        // Since y stays below the height, the quotient is at most 15: in 1080 rows, y = 1076 gives
        // 17216 / 1080 = 15.
        const int cellRow = y * kCells / frame->height;
        for (int x = 0; x < frame->width; x += step) {
            const std::uint8_t* at = row + static_cast<std::ptrdiff_t>(x) * luma.step + luma.offset;
            unsigned value = wide ? (bigEndian ? (unsigned{at[0]} << 8 | at[1]) : (unsigned{at[1]} << 8 | at[0])) : at[0];
            value = (value >> luma.shift) & ((1u << luma.depth) - 1);
            const int cell = cellRow * kCells + x * kCells / frame->width;
            sums[cell] += value;
            ++counts[cell];
        }
    }
    LumaGrid grid;
    for (std::size_t i = 0; i < sums.size(); ++i) {
        // A picture narrower or lower than the grid leaves some cells without a sample; they stay 0
        // in every picture of the stream.
        if (counts[i] > 0) grid.cells_[i] = static_cast<float>(sums[i] / counts[i]) * scale;
    }
    return grid;
}

bool LumaGrid::looksLike(const LumaGrid& other) const { return largestDifference(other) <= kLikeness; }

float LumaGrid::largestDifference(const LumaGrid& other) const {
    float largest = 0;
    // The largest difference is taken, not the mean, so that movement confined to one cell is not
    // averaged away.
    for (std::size_t i = 0; i < cells_.size(); ++i) largest = std::max(largest, std::fabs(cells_[i] - other.cells_[i]));
    return largest;
}

} // namespace veradon
