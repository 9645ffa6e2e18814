#include "core/matching/ChannelGains.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <utility>

#include "core/matching/FrameComparison.hpp"
#include "core/matching/RobustSpread.hpp"

namespace veradon::frames {

namespace {

constexpr int side = grayImageSide;
constexpr int cellSide = static_cast<int>(colourImageSide);
constexpr std::size_t cells = colourImageSide * colourImageSide;
// The lowest quarter of the cells' rows holds burned-in subtitles, which a copy may add; the
// outermost cells may hold a strip of black bar.
constexpr int captionCellTop = cellSide * 3 / 4;
// Levels at or above this in a channel may have been clipped by a gain above one.
constexpr double clippedLevel = 250;
// The fewest cells a fit needs: a few frames' worth of the picture.
constexpr std::size_t fewestCells = 3 * (cellSide - 2) * (captionCellTop - 1);
// The least noise assumed, in levels of the three channels together; and how many spreads of noise,
// and levels at least, a cell must lie from the gains to be left out of the next fit as a thing of
// one video's own.
constexpr double noiseFloor = 4.0;
constexpr double noiseSpreads = 6.0;
constexpr double leastExcess = 24.0;
// Gains closer than this ratio are one gain: a change of brightness, or none.
constexpr double oneGainRatio = 1.05;
// Gains are taken one way only, the brighter side's colours brought down to the other's: taken up,
// a channel a copy took down would bring up its compression noise with it, and what it clipped could
// not come back. A gain up to this is one, within what the fit leaves.
constexpr double mostGain = 1.03;
// A white balance from candlelight to shade moves no channel more than this factor against another.
constexpr double widestGainRatio = 4.0;
// The most a copy's noise leaves of a cell's colour through the gains, in the median over the cells,
// the three channels together: what a smaller copy's blur and a hard re-encode leave, where gains
// fitted to videos of other colours (two gradients of one shape) leave several times as much.
constexpr double mostNoise = 15.0;
// The share of what one gain for all channels leaves of the difference that the channels' own gains
// may leave at most: a change of white balance accounts for most of it.
constexpr double mostLeftShare = 0.5;

using Rgb = std::array<double, 3>;
// A cell shows a colour of its own where its chroma lie this far from gray (both together), and a
// picture shows gray alone where no more than one in this many of its cells do.
constexpr int ownColour = 12;
constexpr std::size_t fewCellsShare = 32;

// The red, green and blue of a pixel of gray level `luma` under the chroma `blue` and `red` (BT.601,
// full range, as the frames' pictures are made).
Rgb rgbOf(double luma, double blue, double red) {
    const double cb = blue - 128;
    const double cr = red - 128;
    return {luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb};
}

double lumaOf(const Rgb& rgb) { return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]; }
double chromaBlueOf(const Rgb& rgb) { return 128 - 0.169 * rgb[0] - 0.331 * rgb[1] + 0.5 * rgb[2]; }
double chromaRedOf(const Rgb& rgb) { return 128 + 0.5 * rgb[0] - 0.419 * rgb[1] - 0.081 * rgb[2]; }

// The colour of each cell of a frame that carries gray and colour pictures: the mean gray level of its
// 2×2 pixels under its chroma.
std::array<Rgb, cells> cellColours(const FrameHash& frame) {
    const std::uint8_t* gray = frame.grayBytes->data();
    const std::uint8_t* colour = frame.colourBytes->data();
    std::array<Rgb, cells> colours{};
    for (int y = 0; y < cellSide; ++y) {
        for (int x = 0; x < cellSide; ++x) {
            const auto at = [&](int dx, int dy) { return static_cast<double>(gray[(2 * y + dy) * side + 2 * x + dx]); };
            const auto cell = static_cast<std::size_t>(y * cellSide + x);
            colours[cell] = rgbOf((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) / 4, colour[cell], colour[cells + cell]);
        }
    }
    return colours;
}

bool bothPictures(const FrameHash& frame) { return hasGrayImage(frame) && hasColourImage(frame); }

// One cell of a pair: its colour on the left side and on the right.
using CellPair = std::pair<Rgb, Rgb>;

// How far the left colour lies from the right one through `gains`, the three channels together.
double residualOf(const CellPair& cell, const Rgb& gains) {
    double sum = 0;
    for (std::size_t c = 0; c < 3; ++c) sum += std::fabs(cell.first[c] - gains[c] * cell.second[c]);
    return sum;
}

// Over the `kept` cells, per channel: the sums of the left level times the right one, and of the
// right level squared, from which least squares through black fit the gains.
std::pair<Rgb, Rgb> fitSums(const std::vector<CellPair>& pairs, const std::vector<bool>& kept) {
    Rgb products{};
    Rgb squares{};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (!kept[i]) continue;
        for (std::size_t c = 0; c < 3; ++c) {
            products[c] += pairs[i].first[c] * pairs[i].second[c];
            squares[c] += pairs[i].second[c] * pairs[i].second[c];
        }
    }
    return {products, squares};
}

// The gains through black that fit the left colours to the right ones by least squares over the
// `kept` cells, each channel on its own; nothing where a channel is black in all of them.
std::optional<Rgb> fittedGains(const std::vector<CellPair>& pairs, const std::vector<bool>& kept) {
    const auto [products, squares] = fitSums(pairs, kept);
    Rgb gains{};
    for (std::size_t c = 0; c < 3; ++c) {
        if (squares[c] <= 0) return std::nullopt;
        gains[c] = products[c] / squares[c];
    }
    return gains;
}

// The one gain for all three channels that fits the `kept` cells best by least squares.
double fittedOneGain(const std::vector<CellPair>& pairs, const std::vector<bool>& kept) {
    const auto [products, squares] = fitSums(pairs, kept);
    const double square = squares[0] + squares[1] + squares[2];
    return square > 0 ? (products[0] + products[1] + products[2]) / square : 1.0;
}

// The mean residual of the `kept` cells through `gains`.
double meanResidual(const std::vector<CellPair>& pairs, const std::vector<bool>& kept, const Rgb& gains) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (!kept[i]) continue;
        sum += residualOf(pairs[i], gains);
        ++count;
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// Calls `visit` with each cell a fit looks at: above the caption band and inside the outermost cells.
template <typename Visit>
void forEachFittedCell(Visit&& visit) {
    for (int y = 1; y < captionCellTop; ++y) {
        for (int x = 1; x < cellSide - 1; ++x) visit(static_cast<std::size_t>(y * cellSide + x));
    }
}

} // namespace

bool showsGrayAlone(const std::vector<const FrameHash*>& frames) {
    std::size_t coloured = 0;
    std::size_t counted = 0;
    for (const FrameHash* frame : frames) {
        if (!bothPictures(*frame)) continue;
        const std::uint8_t* colour = frame->colourBytes->data();
        forEachFittedCell([&](std::size_t cell) {
            ++counted;
            if (std::abs(int{colour[cell]} - 128) + std::abs(int{colour[cells + cell]} - 128) >= ownColour) ++coloured;
        });
    }
    return coloured * fewCellsShare <= counted;
}

std::optional<ChannelGains> channelGains(const std::vector<const FrameHash*>& left, const std::vector<const FrameHash*>& right) {
    if (showsGrayAlone(left) || showsGrayAlone(right)) return std::nullopt;
    std::vector<CellPair> pairs;
    for (std::size_t k = 0; k < std::min(left.size(), right.size()); ++k) {
        if (!bothPictures(*left[k]) || !bothPictures(*right[k])) continue;
        const auto leftColours = cellColours(*left[k]);
        const auto rightColours = cellColours(*right[k]);
        forEachFittedCell([&](std::size_t cell) {
            const Rgb& l = leftColours[cell];
            const Rgb& r = rightColours[cell];
            const auto clipped = [](const Rgb& rgb) { return *std::max_element(rgb.begin(), rgb.end()) >= clippedLevel; };
            if (!clipped(l) && !clipped(r)) pairs.emplace_back(l, r);
        });
    }
    if (pairs.size() < fewestCells) return std::nullopt;
    std::vector<bool> kept(pairs.size(), true);
    std::optional<Rgb> gains = fittedGains(pairs, kept);
    for (int round = 0; gains && round < 2; ++round) {
        std::vector<double> residuals;
        residuals.reserve(pairs.size());
        for (const CellPair& cell : pairs) residuals.push_back(residualOf(cell, *gains));
        std::vector<double> reordered = residuals;
        const double noise = std::max(noiseFloor, madToSpread * median(reordered));
        const double limit = std::max(noiseSpreads * noise, leastExcess);
        for (std::size_t i = 0; i < pairs.size(); ++i) kept[i] = residuals[i] <= limit;
        if (static_cast<std::size_t>(std::count(kept.begin(), kept.end(), true)) < fewestCells) return std::nullopt;
        gains = fittedGains(pairs, kept);
    }
    if (!gains) return std::nullopt;
    const auto [lowest, highest] = std::minmax_element(gains->begin(), gains->end());
    if (*lowest <= 0 || *highest < oneGainRatio * *lowest || *highest > widestGainRatio * *lowest) return std::nullopt;
    if (*highest > mostGain) return std::nullopt;
    // Judged over every cell of the fit, those of things of one video's own too: a change of white
    // balance leaves little of the difference anywhere, and at most cells no more than a copy's noise.
    const std::vector<bool> all(pairs.size(), true);
    const double oneGain = fittedOneGain(pairs, kept);
    const double leftByOneGain = meanResidual(pairs, all, {oneGain, oneGain, oneGain});
    if (meanResidual(pairs, all, *gains) > mostLeftShare * leftByOneGain) return std::nullopt;
    std::vector<double> residuals;
    residuals.reserve(pairs.size());
    for (const CellPair& cell : pairs) residuals.push_back(residualOf(cell, *gains));
    if (median(residuals) > mostNoise) return std::nullopt;
    return ChannelGains{*gains};
}

FrameHash withChannelGains(const FrameHash& frame, const ChannelGains& gains) {
    if (!bothPictures(frame)) return frame;
    FrameHash balanced = frame;
    const std::uint8_t* gray = frame.grayBytes->data();
    const std::array<Rgb, cells> colours = cellColours(frame);
    std::vector<std::uint8_t> levels(grayImageSize);
    std::vector<std::uint8_t> chroma(colourImageSize);
    const auto level = [](double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); };
    for (int y = 0; y < cellSide; ++y) {
        for (int x = 0; x < cellSide; ++x) {
            const auto cell = static_cast<std::size_t>(y * cellSide + x);
            Rgb before = colours[cell];
            Rgb after{};
            for (std::size_t c = 0; c < 3; ++c) {
                before[c] = std::clamp(before[c], 0.0, 255.0);
                after[c] = std::min(gains.gains[c] * before[c], 255.0);
            }
            chroma[cell] = level(chromaBlueOf(after));
            chroma[cells + cell] = level(chromaRedOf(after));
            // The pixels of a cell keep its colour at their own brightness: a gain changes their gray
            // levels by the factor it changes the cell's by. So the pixels of a thing of one colour
            // over black, or of one brighter and darker, keep their levels relative to one another.
            const double ratio = lumaOf(before) > 0 ? lumaOf(after) / lumaOf(before) : 1.0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const auto pixel = static_cast<std::size_t>((2 * y + dy) * side + 2 * x + dx);
                    levels[pixel] = level(ratio * gray[pixel]);
                }
            }
        }
    }
    balanced.grayBytes = GrayBytes(std::move(levels));
    balanced.colourBytes = ColourBytes(std::move(chroma));
    return balanced;
}

} // namespace veradon::frames
