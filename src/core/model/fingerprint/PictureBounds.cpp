/*
 * Joins, measures and stores the rectangle a picture fills within its frame. Decoding checks the
 * range and order of the four edges, while the arithmetic takes them as they are.
 */
#include "core/model/fingerprint/PictureBounds.hpp"

#include <algorithm>

#include "platform/base/Numbers.hpp"

namespace veradon {

PictureBounds PictureBounds::unitedWith(const PictureBounds& other) const {
    return PictureBounds{std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                         std::max(bottom, other.bottom)};
}

std::int64_t PictureBounds::pixelsOf(std::int64_t frameWidth, std::int64_t frameHeight) const {
    // Each side is rounded before the product is taken: a 1920 × 1080 frame with top 0.125 and
    // bottom 0.875 gives 1920 × 810 = 1555200.
    return numbers::saturatingMultiply(numbers::roundedInt64(static_cast<double>(frameWidth) * widthShare()),
                                       numbers::roundedInt64(static_cast<double>(frameHeight) * heightShare()));
}

void to_json(Json& out, const PictureBounds& b) {
    out = Json{{"left", json::number(b.left)},
               {"top", json::number(b.top)},
               {"right", json::number(b.right)},
               {"bottom", json::number(b.bottom)}};
}

void from_json(const Json& in, PictureBounds& b) {
    PictureBounds decoded{json::requireDouble(in, "left"), json::requireDouble(in, "top"),
                          json::requireDouble(in, "right"), json::requireDouble(in, "bottom")};
    // Bounds outside the frame, or of no area, are no picture this program measured.
    if (!(0 <= decoded.left && decoded.left < decoded.right && decoded.right <= 1 && 0 <= decoded.top &&
          decoded.top < decoded.bottom && decoded.bottom <= 1)) {
        // The condition is negated as a whole, so a NaN edge, which fails every comparison, ends
        // here too.
        throw json::JsonError("picture bounds lie outside the frame");
    }
    // Assigned only after the check, so b keeps its old value when decoding throws.
    b = decoded;
}

} // namespace veradon
