#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/base/Json.hpp"
#include "platform/media/LumaGrid.hpp"

namespace veradon {

// How a video's content comes to its end, as decoded: where it ends, whether its last picture is
// merely held there, and when its last pictures settle within each of a few likenesses of the last
// one (`LumaGrid::kSettleLevels`). Copies of one video coded with more noise read a held end as
// moving at the finest likeness; set beside a copy whose pictures rest earlier, this tells whether
// the longer reading shows more than that copy's own noise. Seconds on the video's own timeline.
// A plain value.
struct EndSettling {
    static constexpr std::size_t kLevels = LumaGrid::kSettleLevels.size();

    // Where the content ends: its last picture comes to rest there, or black pictures begin.
    double contentEnd = 0;
    // The content ends where the last picture comes to rest, not at black pictures.
    bool held = false;
    // For each level: when the last picture unlike the very last one by more than that leaves the
    // screen (`PictureEnds::settledFrom`). Ascending from the finest level to the loosest, each at
    // most `contentEnd` for a held end.
    std::array<double, kLevels> settledFrom{};
    // The very last picture: the mean of each cell of a 16 × 16 grid, rounded to a level of 255.
    std::array<std::uint8_t, LumaGrid::kCellCount> lastPicture{};

    // Whether the last pictures of `a` and `b` lie within the loosest of `LumaGrid::kSettleLevels`
    // of each other, as far as coding alone sets two copies of one picture apart: false for another
    // picture, or bars one copy has.
    static bool endOnOnePicture(const EndSettling& a, const EndSettling& b);

    bool operator==(const EndSettling&) const = default;
};

void to_json(Json& out, const EndSettling& settling);
void from_json(const Json& in, EndSettling& settling); // throws json::JsonError

} // namespace veradon
