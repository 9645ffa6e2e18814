#include "platform/image/AreaAverage.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace veradon::image {

namespace {

// Coverage of the target pixels along one axis. Measured in units of 1 / (source × target) of the
// axis, source pixel i spans [i·T, (i+1)·T) and target pixel t spans [t·S, (t+1)·S); the weights of
// one target pixel therefore add up to S. The weights of all target pixels lie in one array, so that
// a resize allocates per axis rather than per target pixel.
struct AxisCoverage {
    struct Span {
        int first = 0;           // the first source pixel covered
        std::size_t offset = 0;  // where its weights start in `weights`
        std::size_t count = 0;   // how many source pixels it covers
    };
    std::vector<Span> spans;
    std::vector<std::uint32_t> weights;
};

AxisCoverage axisCoverage(int sourceLength, int targetLength) {
    const std::int64_t s = sourceLength;
    const std::int64_t t = targetLength;
    AxisCoverage result;
    result.spans.resize(static_cast<std::size_t>(targetLength));
    // Each target pixel covers at most ceil(S / T) + 1 source pixels.
    result.weights.reserve(static_cast<std::size_t>(t * ((s + t - 1) / t + 1)));
    for (std::int64_t target = 0; target < t; ++target) {
        const std::int64_t begin = target * s;
        const std::int64_t end = begin + s;
        const std::int64_t first = begin / t;
        const std::int64_t last = (end + t - 1) / t - 1;
        AxisCoverage::Span& span = result.spans[static_cast<std::size_t>(target)];
        span.first = static_cast<int>(first);
        span.offset = result.weights.size();
        for (std::int64_t i = first; i <= last; ++i) {
            const std::int64_t overlap = std::min((i + 1) * t, end) - std::max(i * t, begin);
            result.weights.push_back(static_cast<std::uint32_t>(overlap));
        }
        span.count = result.weights.size() - span.offset;
    }
    return result;
}

} // namespace

Bitmap areaAverageResized(const Bitmap& source, int width, int height) {
    if (source.empty()) throw std::invalid_argument("cannot resize an empty bitmap");
    if (width < 1 || height < 1 || width > Bitmap::kMaxDimension || height > Bitmap::kMaxDimension) {
        throw std::invalid_argument("resize target size out of range");
    }
    const std::size_t channels = static_cast<std::size_t>(source.channels());
    const AxisCoverage columns = axisCoverage(source.width(), width);
    const AxisCoverage rows = axisCoverage(source.height(), height);
    const std::size_t targetRowValues = static_cast<std::size_t>(width) * channels;

    // Horizontal pass, exact: every source row becomes `width` weighted sums (at most 255 × S each).
    std::vector<std::uint64_t> horizontal(static_cast<std::size_t>(source.height()) * targetRowValues);
    for (int y = 0; y < source.height(); ++y) {
        const std::uint8_t* in = source.row(y);
        std::uint64_t* out = horizontal.data() + static_cast<std::size_t>(y) * targetRowValues;
        for (const AxisCoverage::Span& column : columns.spans) {
            const std::uint8_t* pixel = in + static_cast<std::size_t>(column.first) * channels;
            const std::uint32_t* weights = columns.weights.data() + column.offset;
            for (std::size_t c = 0; c < channels; ++c) {
                std::uint64_t sum = 0;
                for (std::size_t k = 0; k < column.count; ++k) {
                    sum += std::uint64_t{weights[k]} * pixel[k * channels + c];
                }
                *out++ = sum;
            }
        }
    }

    // Vertical pass over the row sums; only the final division rounds: floor(sum / total + 1/2).
    const std::uint64_t total = static_cast<std::uint64_t>(source.width()) * static_cast<std::uint64_t>(source.height());
    Bitmap result(width, height, source.format());
    std::vector<std::uint64_t> accumulator(targetRowValues);
    for (int ty = 0; ty < height; ++ty) {
        const AxisCoverage::Span& row = rows.spans[static_cast<std::size_t>(ty)];
        std::fill(accumulator.begin(), accumulator.end(), 0);
        for (std::size_t k = 0; k < row.count; ++k) {
            const std::uint64_t weight = rows.weights[row.offset + k];
            const std::uint64_t* sums =
                horizontal.data() + (static_cast<std::size_t>(row.first) + k) * targetRowValues;
            for (std::size_t i = 0; i < targetRowValues; ++i) accumulator[i] += weight * sums[i];
        }
        std::uint8_t* out = result.row(ty);
        for (std::size_t i = 0; i < targetRowValues; ++i) {
            out[i] = static_cast<std::uint8_t>((2 * accumulator[i] + total) / (2 * total));
        }
    }
    return result;
}

} // namespace veradon::image
