#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/base/Json.hpp"
#include "platform/media/LumaGrid.hpp"

namespace veradon {

// How a video's content comes to one of its ends, as decoded: where it begins or ends there,
// whether the picture at that edge is merely held, and where the pictures near the edge settle
// within each of a few likenesses of the picture at the edge (`LumaGrid::kSettleLevels`). Copies of
// one video coded with more noise read a held picture as moving at the finest likeness; set beside
// a copy whose pictures rest over a longer stretch, this tells whether the longer reading shows
// more than that copy's own noise. Seconds on the video's own timeline. A plain value.
struct EdgeSettling {
    static constexpr std::size_t kLevels = LumaGrid::kSettleLevels.size();

    // Where the content begins (at the start) or ends (at the end): the picture at the edge starts
    // or stops moving there, or black pictures end or begin.
    double contentEdge = 0;
    // The content meets this edge where the held picture starts or stops moving, not at black pictures.
    bool held = false;
    // For each level, the stretch over which the pictures lie within that many levels of the one at
    // the edge. At the end: when the last picture unlike the very last one by more than that leaves
    // the screen (`PictureEnds::settledFrom`), ascending from the finest level to the loosest, each
    // at most `contentEdge` for a held end. At the start: when the first picture unlike the very
    // first one by more than that comes on screen (`PictureEnds::settledUntil`), ascending too, each
    // at least `contentEdge` for a held start.
    std::array<double, kLevels> settled{};
    // The picture at the edge: the mean of each cell of a 16 × 16 grid, rounded to a level of 255.
    std::array<std::uint8_t, LumaGrid::kCellCount> picture{};

    // How many levels of 255 the pictures at the edges of `a` and `b` lie apart at most: the largest
    // difference of a cell, less the level each cell's rounding may add.
    static int levelsApart(const EdgeSettling& a, const EdgeSettling& b);
    // Whether the pictures at the edges of `a` and `b` lie within `LumaGrid::kCodingLevel` of each
    // other, as far as coding alone sets two copies of one picture apart, a starved one included.
    static bool onOnePicture(const EdgeSettling& a, const EdgeSettling& b);

    bool operator==(const EdgeSettling&) const = default;
};

void to_json(Json& out, const EdgeSettling& settling);
void from_json(const Json& in, EdgeSettling& settling); // throws json::JsonError

} // namespace veradon
