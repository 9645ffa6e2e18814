#include "platform/image/AreaAverage.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace veradon::image {

namespace {

// The source pixels one target pixel covers along one axis. Measured in units of 1 / (source ×
// target) of the axis, source pixel i spans [i·T, (i+1)·T) and target pixel t spans [t·S, (t+1)·S),
// so the weights of one target pixel add up to S. Every source pixel strictly between the first and
// the last lies wholly inside the target pixel and weighs T; only the two ends need their own weights.
struct Span {
    std::size_t first = 0;         // the first source pixel covered
    std::size_t count = 0;         // how many source pixels it covers, at least one
    std::uint32_t firstWeight = 0; // the first pixel's overlap (S when it is the only one)
    std::uint32_t lastWeight = 0;  // the last pixel's overlap when there are two or more
};

struct AxisCoverage {
    std::vector<Span> spans;       // one a target pixel
    std::uint32_t innerWeight = 0; // T, the weight of every pixel between a span's ends
};

AxisCoverage axisCoverage(int sourceLength, int targetLength) {
    const std::int64_t s = sourceLength;
    const std::int64_t t = targetLength;
    const auto overlap = [&](std::int64_t pixel, std::int64_t begin, std::int64_t end) {
        return static_cast<std::uint32_t>(std::min((pixel + 1) * t, end) - std::max(pixel * t, begin));
    };
    AxisCoverage result;
    result.innerWeight = static_cast<std::uint32_t>(t);
    result.spans.resize(static_cast<std::size_t>(targetLength));
    for (std::int64_t target = 0; target < t; ++target) {
        const std::int64_t begin = target * s;
        const std::int64_t end = begin + s;
        const std::int64_t first = begin / t;
        const std::int64_t last = (end + t - 1) / t - 1;
        Span& span = result.spans[static_cast<std::size_t>(target)];
        span.first = static_cast<std::size_t>(first);
        span.count = static_cast<std::size_t>(last - first + 1);
        span.firstWeight = overlap(first, begin, end);
        span.lastWeight = last > first ? overlap(last, begin, end) : 0;
    }
    return result;
}

// Vertical pass: the weighted sum down one target row's source rows, for every byte of a source row.
// A sum is at most 255 · S ≤ 255 · 32768 = 8,355,840 < 2^32 (the weights of a span add up to S and a
// side is at most 32768), and so is every partial sum on the way, so 32 bits hold it exactly.
void sumRows(const Bitmap& source, const Span& span, std::uint32_t innerWeight, std::vector<std::uint32_t>& sums) {
    std::uint32_t* out = sums.data();
    const std::size_t n = sums.size();
    const std::uint8_t* first = source.row(static_cast<int>(span.first));
    const std::uint32_t firstWeight = span.firstWeight;
    if (span.count == 1) {
        for (std::size_t i = 0; i < n; ++i) out[i] = firstWeight * first[i];
        return;
    }
    const std::size_t lastRow = span.first + span.count - 1;
    std::fill(out, out + n, 0u);
    for (std::size_t y = span.first + 1; y < lastRow; ++y) {
        const std::uint8_t* in = source.row(static_cast<int>(y));
        for (std::size_t i = 0; i < n; ++i) out[i] += in[i];
    }
    const std::uint8_t* last = source.row(static_cast<int>(lastRow));
    const std::uint32_t lastWeight = span.lastWeight;
    for (std::size_t i = 0; i < n; ++i) out[i] = out[i] * innerWeight + firstWeight * first[i] + lastWeight * last[i];
}

// floor(sum / total + 1/2), the one rounding of the whole resize.
std::uint8_t roundedMean(std::uint64_t sum, std::uint64_t total) {
    return static_cast<std::uint8_t>((2 * sum + total) / (2 * total));
}

// Horizontal pass over one row of column sums, `Channels` values a pixel. A target value sums at most
// 255 · S_x · S_y ≤ 255 · 2^30 < 2^38, so it is kept in 64 bits.
template <std::size_t Channels>
void averageAcross(const std::vector<std::uint32_t>& sums, const AxisCoverage& columns, std::uint64_t total,
                   std::uint8_t* out) {
    for (const Span& span : columns.spans) {
        const std::uint32_t* pixel = sums.data() + span.first * Channels;
        std::array<std::uint64_t, Channels> sum{};
        for (std::size_t c = 0; c < Channels; ++c) sum[c] = std::uint64_t{span.firstWeight} * pixel[c];
        if (span.count > 1) {
            std::array<std::uint64_t, Channels> inner{};
            for (std::size_t k = 1; k + 1 < span.count; ++k) {
                for (std::size_t c = 0; c < Channels; ++c) inner[c] += pixel[k * Channels + c];
            }
            const std::uint32_t* last = pixel + (span.count - 1) * Channels;
            for (std::size_t c = 0; c < Channels; ++c) {
                sum[c] += inner[c] * columns.innerWeight + std::uint64_t{span.lastWeight} * last[c];
            }
        }
        for (std::size_t c = 0; c < Channels; ++c) *out++ = roundedMean(sum[c], total);
    }
}

} // namespace

Bitmap areaAverageResized(const Bitmap& source, int width, int height) {
    if (source.empty()) throw std::invalid_argument("cannot resize an empty bitmap");
    if (width < 1 || height < 1 || width > Bitmap::kMaxDimension || height > Bitmap::kMaxDimension) {
        throw std::invalid_argument("resize target size out of range");
    }
    const AxisCoverage columns = axisCoverage(source.width(), width);
    const AxisCoverage rows = axisCoverage(source.height(), height);
    const std::uint64_t total = static_cast<std::uint64_t>(source.width()) * static_cast<std::uint64_t>(source.height());

    // One row of column sums at a time: each target row is summed down its source rows, then across.
    Bitmap result(width, height, source.format());
    std::vector<std::uint32_t> sums(source.rowBytes());
    for (int ty = 0; ty < height; ++ty) {
        sumRows(source, rows.spans[static_cast<std::size_t>(ty)], rows.innerWeight, sums);
        if (source.channels() == 1) {
            averageAcross<1>(sums, columns, total, result.row(ty));
        } else {
            averageAcross<3>(sums, columns, total, result.row(ty));
        }
    }
    return result;
}

} // namespace veradon::image
