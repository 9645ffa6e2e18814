#pragma once

#include <array>
#include <optional>

struct AVFrame;

namespace veradon {

// A decoded picture reduced to the mean brightness of each cell of a 16 × 16 grid: enough to tell
// a picture merely held on screen (shown again, unchanged but for the noise of its coding) from
// one that moves, at little cost (the luma plane is read directly, every few pixels).
//
// Value type; thread-compatible.
class LumaGrid {
public:
    static constexpr int kCells = 16;
    // Two pictures look alike when no cell's mean differs by more than this many levels of 255: a
    // picture held by its encoder differs from itself by a level at most, while the slowest motion
    // worth telling apart moves some cell by several.
    static constexpr float kLikeness = 2.0f;

    // The grid of `frame`'s luma, in levels of 255 whatever its bit depth; none for a picture whose
    // luma is not stored as a plane of its own (RGB, palette, hardware frames) or is empty.
    static std::optional<LumaGrid> of(const AVFrame* frame);

    bool looksLike(const LumaGrid& other) const;

private:
    std::array<float, kCells * kCells> cells_{};
};

} // namespace veradon
