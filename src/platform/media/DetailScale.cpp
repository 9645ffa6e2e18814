#include "platform/media/DetailScale.hpp"

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace veradon::media {
namespace {

// The scales looked at, largest first, each at most a sixth below the one before; the last is
// only the reference of how much the picture loses at all.
constexpr std::array kScales{0.9, 0.8, 0.75, 2.0 / 3.0, 0.6, 0.5, 0.45, 0.4, 1.0 / 3.0, 0.25};
// A picture that loses less than this mean square (of 255² per pixel) at the last scale is too
// plain for its detail to tell.
constexpr double kLeastLoss = 2.0;
// Scaled down to the size it was enlarged from and back up, a picture loses no more than its
// coding noise: a mean square below this (38 dB). A picture that loses more at a scale holds
// detail at that scale, as it does when it already loses this share of what it loses at the last
// scale: no scale below it is looked at.
constexpr double kCodingNoise = 10.0;
constexpr double kMostLossLookedAt = 0.15;
// At the scale an enlarged picture was enlarged from, scaling down the rest of the way loses its
// source's detail: at least this share of the picture's mean rate of loss over the scales, and at
// least its coding noise over a step of the logarithm of the scale...
constexpr double kLeastSteepness = 0.5;
// ...while down to that scale it loses next to nothing: less than this share of what a picture
// losing at that rate all the way from its full size would. A picture whose detail fills its
// frame loses about as much as that rate tells (well above the share).
constexpr double kMostShareOfLoss = 0.3;

constexpr int kAlignment = 64;

struct Plane {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::unique_ptr<std::uint8_t, decltype(&av_free)> bytes{nullptr, &av_free};

    // swscale's vector code may read and write past the end of a row; rows are padded and aligned,
    // with a spare row after the last.
    Plane(int w, int h) : width(w), height(h), stride((w + kAlignment - 1) / kAlignment * kAlignment) {
        bytes.reset(static_cast<std::uint8_t*>(av_mallocz(static_cast<std::size_t>(stride) * (h + 1))));
        if (!bytes) throw std::bad_alloc();
    }
    std::uint8_t* row(int y) const { return bytes.get() + static_cast<std::size_t>(y) * stride; }
};

Plane resampled(const Plane& from, int width, int height) {
    std::unique_ptr<SwsContext, decltype(&sws_freeContext)> context(
        sws_getContext(from.width, from.height, AV_PIX_FMT_GRAY8, width, height, AV_PIX_FMT_GRAY8,
                       SWS_LANCZOS | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr),
        &sws_freeContext);
    if (!context) throw std::runtime_error("no gray scaler");
    Plane to(width, height);
    const std::uint8_t* const sourcePlanes[4] = {from.bytes.get(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {from.stride, 0, 0, 0};
    std::uint8_t* const planes[4] = {to.bytes.get(), nullptr, nullptr, nullptr};
    const int strides[4] = {to.stride, 0, 0, 0};
    if (sws_scale(context.get(), sourcePlanes, sourceStrides, 0, from.height, planes, strides) <= 0)
        throw std::runtime_error("no row was scaled");
    return to;
}

double meanSquareDifference(const Plane& a, const Plane& b, const PixelRect& inside) {
    std::uint64_t sum = 0;
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        const std::uint8_t* rowA = a.row(y);
        const std::uint8_t* rowB = b.row(y);
        for (int x = inside.x; x < inside.x + inside.width; ++x) {
            const int difference = int{rowA[x]} - int{rowB[x]};
            sum += static_cast<std::uint64_t>(difference * difference);
        }
    }
    return static_cast<double>(sum) / (static_cast<double>(inside.width) * inside.height);
}

// The largest scale of kScales down to which `lossAt` (the mean square a picture loses scaled down
// to a scale and back up) is next to nothing while further down it is lost steeply; 1 where no such
// scale is found; none where even the last scale loses too little to tell.
template <typename LossAt>
std::optional<double> kneeOf(const LossAt& lossAt) {
    const double lastLoss = lossAt(kScales.back());
    if (lastLoss < kLeastLoss) return std::nullopt;
    const double meanRate = lastLoss / std::log(1.0 / kScales.back());
    double loss = lossAt(kScales.front());
    for (std::size_t i = 0; i + 1 < kScales.size(); ++i) {
        if (loss > kCodingNoise || loss > kMostLossLookedAt * lastLoss) break;
        const double nextLoss = i + 2 < kScales.size() ? lossAt(kScales[i + 1]) : lastLoss;
        // The loss per step of the logarithm of the scale, from this scale to the next.
        const double rate = (nextLoss - loss) / std::log(kScales[i] / kScales[i + 1]);
        if (rate >= kLeastSteepness * meanRate && rate >= kCodingNoise && loss <= kMostShareOfLoss * rate * std::log(1.0 / kScales[i]))
            return kScales[i];
        loss = nextLoss;
    }
    return 1.0;
}

} // namespace

std::optional<double> detailScale(const Bitmap& gray, const PixelRect& inside) {
    if (gray.format() != PixelFormat::gray8) throw std::invalid_argument("detailScale takes a gray picture");
    if (inside.x < 0 || inside.y < 0 || inside.width < 0 || inside.height < 0 || inside.x + inside.width > gray.width() ||
        inside.y + inside.height > gray.height())
        throw std::invalid_argument("detailScale looks inside the picture");
    // Below this a quarter of the picture holds too few pixels to scale.
    constexpr int kSmallestSide = 64;
    if (inside.width < kSmallestSide || inside.height < kSmallestSide) return std::nullopt;
    Plane picture(gray.width(), gray.height());
    for (int y = 0; y < gray.height(); ++y) std::copy_n(gray.row(y), gray.width(), picture.row(y));
    // The whole frame is scaled, keeping the grid of a picture enlarged to fill it; the loss is
    // counted inside the picture only.
    const auto lossAt = [&](double across, double down) {
        const int width = std::max(1, static_cast<int>(std::lround(gray.width() * across)));
        const int height = std::max(1, static_cast<int>(std::lround(gray.height() * down)));
        return meanSquareDifference(picture, resampled(resampled(picture, width, height), gray.width(), gray.height()), inside);
    };
    const std::optional<double> both = kneeOf([&](double scale) { return lossAt(scale, scale); });
    if (!both || *both < 1.0) return both;
    // A frame of pixels wider than square (a DVD's or a camcorder's) shown with square pixels is
    // enlarged across alone: its detail fills that share of its width and all of its height, as
    // many pixels as the square root of the share on both would hold.
    const std::optional<double> across = kneeOf([&](double scale) { return lossAt(scale, 1.0); });
    return across ? std::sqrt(*across) : 1.0;
}

} // namespace veradon::media
