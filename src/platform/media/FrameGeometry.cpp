/*
 * Works out how a decoded frame is to be shown: the quarter turn and size its display matrix asks
 * for, the size that fits a limit, and the turned pixels. The functions keep no state;
 * rotatedClockwise takes the clockwise degrees that uprightRotation returns.
 */
#include "platform/media/FrameGeometry.hpp"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>

#include "platform/base/Numbers.hpp"

namespace veradon::media {

int uprightRotation(const int* displayMatrix) {
    if (!displayMatrix) return 0;
    const double counterClockwise = av_display_rotation_get(displayMatrix);
    if (!std::isfinite(counterClockwise)) return 0;
    // Clockwise degrees normalised to [0, 360), as ffmpeg's autorotation reads them.
    double theta = -std::round(counterClockwise);
    // A matrix turning 90 degrees counter-clockwise gives theta -90, and floor(-0.2475) is -1, so
    // theta becomes 270.
    theta -= 360.0 * std::floor(theta / 360.0 + 0.9 / 360.0);
    for (const int quarter : {90, 180, 270}) {
        // Theta is a whole number by now, so only exact quarters match: 89.6 was rounded to 90 and
        // counts, 89.4 became 89 and gives 0.
        if (std::fabs(theta - quarter) < 1.0) return quarter;
    }
    return 0;
}

std::pair<std::int64_t, std::int64_t> displayedSize(int width, int height, const int* displayMatrix) {
    if (!displayMatrix) return {width, height};
    // The matrix maps (x, y) to (x·a + y·c, x·b + y·d) with a, b, c, d in 16.16 fixed point.
    const double a = displayMatrix[0] / 65536.0;
    const double b = displayMatrix[1] / 65536.0;
    const double c = displayMatrix[3] / 65536.0;
    const double d = displayMatrix[4] / 65536.0;
    // The sign only tells a flip or turn, hence fabs. For a quarter turn a and d are 0 and b and c
    // are ±1, so 1920x1080 gives 1080x1920.
    const double w = std::fabs(width * a + height * c);
    const double h = std::fabs(width * b + height * d);
    if (!std::isfinite(w) || !std::isfinite(h) || (w == 0 && h == 0)) return {width, height};
    return {numbers::roundedInt64(w), numbers::roundedInt64(h)};
}

namespace {
// a·b/c rounded to nearest, halves away from zero, for positive values (av_rescale's default).
std::int64_t rescaled(std::int64_t a, std::int64_t b, std::int64_t c) { return (a * b + c / 2) / c; }
} // namespace

std::pair<int, int> fittedSize(int width, int height, int maxWidth, int maxHeight) {
    if (width <= 0 || height <= 0) return {1, 1};
    // Clamping to the frame's own size means a picture is never enlarged.
    std::int64_t w = std::min<std::int64_t>(width, std::max(1, maxWidth));
    std::int64_t h = std::min<std::int64_t>(height, std::max(1, maxHeight));
    const std::int64_t fromHeight = rescaled(h, width, height);
    const std::int64_t fromWidth = rescaled(w, height, width);
    // Both candidates come from the clamped sides before either changes. 1920x1080 within 320x320
    // gives 569 and 180, so the result is 320x180.
    w = std::min(w, fromHeight);
    h = std::min(h, fromWidth);
    // A very flat picture can round to 0: 10000x1 within 100x100 gives height 0, raised to 1.
    return {static_cast<int>(std::max<std::int64_t>(1, w)), static_cast<int>(std::max<std::int64_t>(1, h))};
}

Bitmap rotatedClockwise(Bitmap bitmap, int degrees) {
    if (degrees == 0 || bitmap.empty()) return bitmap;
    const int w = bitmap.width();
    const int h = bitmap.height();
    const int ch = bitmap.channels();
    const bool quarter = degrees == 90 || degrees == 270;
    Bitmap out(quarter ? h : w, quarter ? w : h, bitmap.format());
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = bitmap.row(y);
        for (int x = 0; x < w; ++x) {
            int ox = x;
            int oy = y;
            if (degrees == 90) {
                // The top row becomes the right column: in a picture 3 wide and 2 high, pixel (0,
                // 0) lands at (1, 0) of a 2 by 3 result.
                ox = h - 1 - y;
                oy = x;
            } else if (degrees == 180) {
                ox = w - 1 - x;
                oy = h - 1 - y;
            } else if (degrees == 270) {
                ox = y;
                oy = w - 1 - x;
            }
            std::copy_n(src + static_cast<std::size_t>(x) * ch, ch, out.row(oy) + static_cast<std::size_t>(ox) * ch);
        }
    }
    return out;
}

} // namespace veradon::media
