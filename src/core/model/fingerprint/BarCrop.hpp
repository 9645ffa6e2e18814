#pragma once

#include "platform/base/Json.hpp"

namespace veradon {

// The cells of a 64 × 64 grid laid evenly over a video's frames that hold its picture inside black
// bars, rows and columns inclusive: every frame of the video is cut to them before it is hashed, so
// its frames are framed alike. The whole grid is {0, 63, 0, 63}. A plain value.
struct BarCrop {
    static constexpr int kGridSize = 64;

    int firstRow = 0;
    int lastRow = kGridSize - 1;
    int firstColumn = 0;
    int lastColumn = kGridSize - 1;

    bool isWhole() const { return *this == BarCrop{}; }

    bool operator==(const BarCrop&) const = default;
};

void to_json(Json& out, const BarCrop& crop);
void from_json(const Json& in, BarCrop& crop); // throws json::JsonError

} // namespace veradon
