#include "core/media/VideoBars.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace veradon {
namespace {

constexpr int kGrid = BarCrop::kGridSize;

// The part of the grid still taken for picture, rows and columns inclusive.
struct Region {
    int top = 0;
    int bottom = kGrid - 1;
    int left = 0;
    int right = kGrid - 1;
};

enum class Edge { top, bottom, left, right };

int cell(const Bitmap& probe, int row, int column) { return probe.row(row)[column]; }

// The outermost line of `region` at `edge`, and the region without it.
struct Peel {
    bool isRow;
    int index;
    Region inside;
};

Peel peelOf(const Region& region, Edge edge) {
    Region inside = region;
    switch (edge) {
    case Edge::top: ++inside.top; return {true, region.top, inside};
    case Edge::bottom: --inside.bottom; return {true, region.bottom, inside};
    case Edge::left: ++inside.left; return {false, region.left, inside};
    case Edge::right: --inside.right; return {false, region.right, inside};
    }
    return {true, region.top, inside};
}

// The darkest cell of `region` in `probe`; 255 for an empty region.
int darkestIn(const Bitmap& probe, const Region& region) {
    int darkest = 255;
    if (region.left > region.right) return darkest;
    for (int row = region.top; row <= region.bottom; ++row) {
        const std::uint8_t* cells = probe.row(row);
        darkest = std::min<int>(darkest, *std::min_element(cells + region.left, cells + region.right + 1));
    }
    return darkest;
}

// The first and last index along the line of `peel` within `region`.
std::pair<int, int> lineSpan(const Region& region, const Peel& peel) {
    return peel.isRow ? std::pair{region.left, region.right} : std::pair{region.top, region.bottom};
}

int lineCell(const Bitmap& probe, const Peel& peel, int i) {
    return peel.isRow ? cell(probe, peel.index, i) : cell(probe, i, peel.index);
}

// The sum of the line's cells within `region` when the line is bar in `probe` (flat, and no brighter
// than the darkest cell inside plus the margin); -1 when it is not.
int barSumIn(const Bitmap& probe, const Region& region, const Peel& peel) {
    const auto [first, last] = lineSpan(region, peel);
    int low = 255;
    int high = 0;
    int sum = 0;
    for (int i = first; i <= last; ++i) {
        const int value = lineCell(probe, peel, i);
        low = std::min(low, value);
        high = std::max(high, value);
        sum += value;
    }
    if (high - low > VideoBars::kFlatSpread) return -1;
    const int count = last - first + 1;
    return sum <= count * (darkestIn(probe, peel.inside) + VideoBars::kDarkMargin) ? sum : -1;
}

// Whether the line at `edge` of `region` is bar in every probe but one in ten at most, at one steady level.
bool isBar(const std::vector<const Bitmap*>& probes, const Region& region, Edge edge) {
    const Peel peel = peelOf(region, edge);
    const int count = peel.isRow ? region.right - region.left + 1 : region.bottom - region.top + 1;
    const std::size_t needed = probes.size() - probes.size() / 10;
    std::vector<int> sums;
    sums.reserve(probes.size());
    std::size_t misses = 0;
    for (const Bitmap* probe : probes) {
        const int sum = barSumIn(*probe, region, peel);
        if (sum >= 0) {
            sums.push_back(sum);
        } else if (++misses > probes.size() - needed) {
            return false;
        }
    }
    std::sort(sums.begin(), sums.end());
    // The most levels within the steady spread of one another.
    for (std::size_t low = 0, high = 0; high < sums.size(); ++high) {
        while (sums[high] - sums[low] > VideoBars::kSteadySpread * count) ++low;
        if (high - low + 1 >= needed) return true;
    }
    return false;
}

// Whether the line at `edge` of `region` reaches down to the darkest level inside it (a cell no
// brighter than the darkest inside plus the margin) in every probe but one in ten at most: where a
// caption or a logo lies over a bar, the bar shows beside it.
bool touchesBarLevel(const std::vector<const Bitmap*>& probes, const Region& region, Edge edge) {
    const Peel peel = peelOf(region, edge);
    const std::size_t allowed = probes.size() / 10;
    std::size_t misses = 0;
    const auto [first, last] = lineSpan(region, peel);
    for (const Bitmap* probe : probes) {
        int lineDarkest = 255;
        for (int i = first; i <= last; ++i) lineDarkest = std::min(lineDarkest, lineCell(*probe, peel, i));
        // The rest of the region is the region inside the line.
        if (lineDarkest > darkestIn(*probe, peel.inside) + VideoBars::kDarkMargin && ++misses > allowed) return false;
    }
    return true;
}

// Lines enough across that a direction keeps at least two.
bool roomToPeel(const Region& region, Edge edge) {
    const bool rows = edge == Edge::top || edge == Edge::bottom;
    return (rows ? region.bottom - region.top : region.right - region.left) >= 2;
}

// The region without the lines at `edge` up to and with the first bar line past at most
// kMostOverlayLines lines that are no bar but touch the bar's level (a caption or a logo over the
// bar); none when there is no such bar line.
std::optional<Region> pastOverlay(const std::vector<const Bitmap*>& probes, Region region, Edge edge) {
    for (int line = 0; line < VideoBars::kMostOverlayLines; ++line) {
        if (!touchesBarLevel(probes, region, edge)) return std::nullopt;
        region = peelOf(region, edge).inside;
        if (!roomToPeel(region, edge)) return std::nullopt;
        if (isBar(probes, region, edge)) return peelOf(region, edge).inside;
    }
    return std::nullopt;
}

} // namespace

BarCrop VideoBars::judged(const std::vector<Bitmap>& probes) {
    std::vector<const Bitmap*> usable;
    for (const Bitmap& probe : probes) {
        if (probe.format() == PixelFormat::gray8 && probe.width() == kGrid && probe.height() == kGrid) usable.push_back(&probe);
    }
    if (usable.empty()) return BarCrop{};
    Region region;
    // Each round peels at most one line from each edge, while a line of picture remains between.
    for (bool peeled = true; peeled;) {
        peeled = false;
        for (const Edge edge : {Edge::top, Edge::bottom, Edge::left, Edge::right}) {
            if (!roomToPeel(region, edge)) continue;
            if (isBar(usable, region, edge)) {
                region = peelOf(region, edge).inside;
                peeled = true;
            } else if (const auto past = pastOverlay(usable, region, edge)) {
                region = *past;
                peeled = true;
            }
        }
    }
    const int keptRows = region.bottom - region.top + 1;
    const int keptColumns = region.right - region.left + 1;
    // Fractions of 64: above one half means more than 32; below 0.98 means at most 62 (62.72).
    const auto aboveHalf = [](int kept) { return 2 * kept > kGrid; };
    const auto belowLimit = [](int kept) { return 100 * kept < 98 * kGrid; };
    if (!aboveHalf(keptRows) || !aboveHalf(keptColumns)) return BarCrop{};
    if (!belowLimit(keptRows) && !belowLimit(keptColumns)) return BarCrop{};
    return BarCrop{region.top, region.bottom, region.left, region.right};
}

} // namespace veradon
