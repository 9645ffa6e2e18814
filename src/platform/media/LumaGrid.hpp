#pragma once

#include <array>
#include <cstddef>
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
    // Tolerances, from `kLikeness` up, at which a run of pictures that look like one picture is
    // also looked for. A copy starved of bits refines a held picture frame after frame by a few
    // levels, lags behind motion that has just stopped by more, and differs from a better copy of
    // the held picture by up to `kSettleLevels[kCodingLevel]`; the motion it lags behind moves some
    // cell by more. The looser ones follow a copy starved so far that its first picture, coded from
    // nothing, lies further off a better copy's, and its next pictures drift as far while it refines them.
    static constexpr std::array<float, 6> kSettleLevels = {2.0f, 4.0f, 8.0f, 16.0f, 32.0f, 48.0f};
    static constexpr std::size_t kCodingLevel = 3;
    static constexpr std::size_t kCellCount = kCells * kCells;

    // The grid of `frame`'s luma, in levels of 255 whatever its bit depth; none for a picture whose
    // luma is not stored as a plane of its own (RGB, palette, hardware frames) or is empty.
    static std::optional<LumaGrid> of(const AVFrame* frame);

    bool looksLike(const LumaGrid& other) const;
    // The most any cell's mean differs from `other`'s, in levels of 255.
    float largestDifference(const LumaGrid& other) const;
    // The cell means, rows from the top, each row from the left.
    const std::array<float, kCellCount>& cells() const { return cells_; }

private:
    std::array<float, kCellCount> cells_{};
};

} // namespace veradon
