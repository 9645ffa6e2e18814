/*
 * Checks which colour differences between two videos count as a per-channel gain, and that
 * applying the found gain brings the pictures back together. Scenes are functions from cell and
 * sample to a colour, and a `Change` alters that colour before it is rounded to bytes. `framesOf`
 * renders a scene through a change into eight samples, and the test does this twice per case, for
 * a left and a right video of the same scene. `channelGains` compares the two, and where it
 * returns gains, `withChannelGains` applies them to the right samples for a cell-by-cell
 * comparison with the left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/matching/ChannelGains.hpp"
#include "platform/image/Luma.hpp"

namespace veradon {
namespace {

constexpr int side = 32;
constexpr int cellSide = 16;
constexpr std::size_t cells = 256;
constexpr int frameCount = 8;

using Rgb = std::array<double, 3>;
// What a copy does to the colour of the cell at (x, y) of sample `t`.
using Change = std::function<Rgb(Rgb, int x, int y, int t)>;

// A colourful scene drifting slowly, one colour per cell: hues round the circle at many brightnesses.
Rgb colourful(int x, int y, int t) {
    // Half a cell of drift per sample; the 16 columns span 15 / 2.5 = 6 radians, nearly the whole
    // circle.
    const double hue = (x + 0.5 * t) / 2.5;
    // Runs from 0.45 to 0.8875 in rows of eight, so channels stay between about 8 and 211 and
    // gains up to 1 never reach the clamp in `byte`.
    const double brightness = 0.45 + 0.5 * (y % 8) / 8.0;
    return {brightness * (128 + 110 * std::sin(hue)), brightness * (128 + 110 * std::sin(hue + 2.1)),
            brightness * (128 + 110 * std::sin(hue + 4.2))};
}

// The same scene in gray.
Rgb grayScene(int x, int y, int t) {
    const double level = colourful(x, y, t)[0] * 0.4 + colourful(x, y, t)[1] * 0.6;
    return {level, level, level};
}

// A linear gradient from `from` to `to` across the picture, drifting slowly.
std::function<Rgb(int, int, int)> gradient(Rgb from, Rgb to) {
    return [=](int x, int y, int t) {
        // The far corner passes the end of the gradient: x = 15, y = 15, t = 7 gives 24.6 / 22,
        // which the clamp holds at 1.
        const double along = std::clamp((x + 0.5 * y + 0.3 * t) / 22.0, 0.0, 1.0);
        return Rgb{from[0] + along * (to[0] - from[0]), from[1] + along * (to[1] - from[1]), from[2] + along * (to[2] - from[2])};
    };
}

// Clamping comes first so that the rounded value always fits the cast; without it 256 would wrap
// to 0.
std::uint8_t byte(double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }

// A frame whose cells show `colourOf`'s colours through `change`, made as the hasher makes its
// pictures: each pixel's BT.601 luma, each cell's chroma.
FrameHash frameOf(const std::function<Rgb(int, int, int)>& colourOf, const Change& change, int t) {
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(side * side));
    // Two planes one after the other: blue chroma in the first 256 bytes, red chroma in the last
    // 256.
    std::vector<std::uint8_t> colour(2 * cells);
    for (int y = 0; y < cellSide; ++y) {
        for (int x = 0; x < cellSide; ++x) {
            // The change works on unrounded values, so rounding happens once, after it.
            const Rgb rgb = change(colourOf(x, y, t), x, y, t);
            const std::uint8_t red = byte(rgb[0]);
            const std::uint8_t green = byte(rgb[1]);
            const std::uint8_t blue = byte(rgb[2]);
            const auto cell = static_cast<std::size_t>(y * cellSide + x);
            colour[cell] = image::chromaBlue(red, green, blue);
            colour[cells + cell] = image::chromaRed(red, green, blue);
            // Each cell fills a 2×2 block of the 32×32 gray picture; cell (3, 1) covers columns 6
            // and 7 of rows 2 and 3.
            for (int py = 2 * y; py < 2 * y + 2; ++py)
                for (int px = 2 * x; px < 2 * x + 2; ++px) gray[static_cast<std::size_t>(py * side + px)] = image::luma(red, green, blue);
        }
    }
    FrameHash frame;
    // The middle of the sample's eighth of the video: 0.0625 for the first, 0.9375 for the last.
    frame.position = (t + 0.5) / frameCount;
    frame.grayBytes = GrayBytes(std::move(gray));
    frame.colourBytes = ColourBytes(std::move(colour));
    return frame;
}

std::vector<FrameHash> framesOf(const std::function<Rgb(int, int, int)>& colourOf, const Change& change) {
    std::vector<FrameHash> frames;
    for (int t = 0; t < frameCount; ++t) frames.push_back(frameOf(colourOf, change, t));
    return frames;
}

// The result points into `frames`, which must outlive it and not be resized meanwhile.
std::vector<const FrameHash*> pointers(const std::vector<FrameHash>& frames) {
    std::vector<const FrameHash*> out;
    for (const FrameHash& frame : frames) out.push_back(&frame);
    return out;
}

Change gains(double red, double green, double blue) {
    return [=](Rgb rgb, int, int, int) { return Rgb{red * rgb[0], green * rgb[1], blue * rgb[2]}; };
}
const Change unchanged = gains(1, 1, 1);
// A colour temperature of 4000 K: green and blue taken down, red kept.
const Change warm = gains(1.0, 0.8, 0.64);

// A ball of 2×2 cells, lilac where the other video's is yellow, bouncing about; elsewhere `change`.
Change withLilacBall(Change change) {
    return [=](Rgb rgb, int x, int y, int t) {
        // The ball's corner stays within columns 2 to 11 and rows 1 to 8, so it is never cut off
        // by the edge and always covers exactly four cells. The checks on the ball case count on
        // that four.
        const int ballX = 2 + (3 * t) % 10;
        const int ballY = 1 + (5 * t) % 8;
        if (x >= ballX && x < ballX + 2 && y >= ballY && y < ballY + 2) return change(Rgb{200, 160, 230}, x, y, t);
        return change(rgb, x, y, t);
    };
}

TEST(ChannelGains, FindsAWhiteBalanceAndUndoesItWhereNothingElseExplainsTheColours) {
    // Order matters: swapping left and right in the first case would need gains of 1.25 and
    // 1.5625, and the second case expects none to be found then.
    const struct {
        const char* name;
        std::function<Rgb(int, int, int)> scene;
        Change left;
        Change right;
        std::optional<Rgb> gains; // that take the right colours to the left ones
    } cases[] = {
        {"the source against its copy warmed to 4000 K", colourful, warm, unchanged, Rgb{1.0, 0.8, 0.64}},
        {"the warmed copy against its source, its channels to be taken up", colourful, unchanged, warm, std::nullopt},
        {"a video with a ball of another colour against a warmed copy of the other", colourful, warm,
         withLilacBall(unchanged), Rgb{1.0, 0.8, 0.64}},
        {"a copy made darker, all channels alike", colourful, gains(0.8, 0.8, 0.8), unchanged, std::nullopt},
        {"a warmed copy of a gray video", grayScene, warm, unchanged, std::nullopt},
        {"a gradient of one shape in other colours: brown to lilac against lime to pale", gradient({200, 220, 100}, {250, 250, 240}),
         [](Rgb rgb, int, int, int) {
             // Red runs from 200 to 250 along this gradient, so it tells the position: 225 gives
             // 0.5, and the colour becomes (170, 105, 130).
             const double along = (rgb[0] - 200) / 50;
             return Rgb{100 + along * 140, 60 + along * 90, 40 + along * 180};
         },
         unchanged, std::nullopt},
        {"red and blue swapped", colourful, [](Rgb rgb, int, int, int) { return Rgb{rgb[2], rgb[1], rgb[0]}; }, unchanged,
         std::nullopt},
        {"another scene", colourful, [](Rgb, int x, int y, int t) { return colourful(cellSide - 1 - y, x, t + 3); },
         unchanged, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FrameHash> left = framesOf(c.scene, c.left);
        const std::vector<FrameHash> right = framesOf(c.scene, c.right);
        const std::optional<frames::ChannelGains> found = frames::channelGains(pointers(left), pointers(right));
        ASSERT_EQ(found.has_value(), c.gains.has_value());
        // Past the assertion both optionals are filled or both empty, so `c.gains` can be
        // dereferenced below.
        if (!found) continue;
        for (std::size_t channel = 0; channel < 3; ++channel) EXPECT_NEAR(found->gains[channel], (*c.gains)[channel], 0.03);
        // Undone, the right pictures show the left ones' levels and colours, but for the ball's cells.
        const bool ball = std::string(c.name).find("ball") != std::string::npos;
        // The word "ball" in the case's name selects the looser limits, so renaming that case
        // changes what is checked.
        for (std::size_t k = 0; k < left.size(); ++k) {
            const FrameHash balanced = frames::withChannelGains(right[k], *found);
            int farGray = 0;
            int farColours = 0;
            for (int y = 0; y < cellSide; ++y) {
                for (int x = 0; x < cellSide; ++x) {
                    const auto cell = static_cast<std::size_t>(y * cellSide + x);
                    // The top left pixel stands for its cell, as `frameOf` gives the four the same
                    // luma.
                    const auto pixel = static_cast<std::size_t>(2 * y * side + 2 * x);
                    farGray += std::abs(int{(*left[k].grayBytes)[pixel]} - int{(*balanced.grayBytes)[pixel]}) > 3 ? 1 : 0;
                    const int chromaApart = std::abs(int{(*left[k].colourBytes)[cell]} - int{(*balanced.colourBytes)[cell]}) +
                                            std::abs(int{(*left[k].colourBytes)[cells + cell]} -
                                                     int{(*balanced.colourBytes)[cells + cell]});
                    farColours += chromaApart > 4 ? 1 : 0;
                }
            }
            // The ball's cells may differ in gray but need not, since another colour can have a
            // similar luma; hence an upper limit only.
            EXPECT_LE(farGray, ball ? 4 : 0) << "sample " << k;
            // Works both ways: with the ball at least its four cells must still differ in colour,
            // so the gains have not hidden it, and without it up to three stray cells are
            // tolerated.
            EXPECT_EQ(farColours >= 4, ball) << "sample " << k << ": " << farColours << " cells of other colours";
        }
    }
}

} // namespace
} // namespace veradon
