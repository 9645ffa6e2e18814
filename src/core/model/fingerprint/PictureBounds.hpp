#pragma once

#include <cstdint>

#include "platform/base/Json.hpp"

namespace veradon {

// The part of a video's frame its picture fills inside black bars (letterbox, pillarbox or both),
// as fractions of the frame's width and height: 0 ≤ left < right ≤ 1 across, 0 ≤ top < bottom ≤ 1
// down. The whole frame is {0, 0, 1, 1}. A plain value.
struct PictureBounds {
    double left = 0;
    double top = 0;
    double right = 1;
    double bottom = 1;

    double widthShare() const { return right - left; }
    double heightShare() const { return bottom - top; }
    // The share of the frame's area that is bars: 0 for none.
    double barShare() const { return 1.0 - widthShare() * heightShare(); }
    // The smallest bounds that hold both: what frames of one video show together.
    PictureBounds unitedWith(const PictureBounds& other) const;
    // The picture's size in pixels of a frame `frameWidth` × `frameHeight`, each side rounded.
    std::int64_t pixelsOf(std::int64_t frameWidth, std::int64_t frameHeight) const;

    bool operator==(const PictureBounds&) const = default;
};

void to_json(Json& out, const PictureBounds& bounds);
void from_json(const Json& in, PictureBounds& bounds); // throws json::JsonError

} // namespace veradon
