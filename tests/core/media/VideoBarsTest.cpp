/*
 * Checks how black or lifted bars around a video's picture are told from the picture itself, using
 * small synthetic gray probes. The helpers build a moving pattern inside flat bars and then paint
 * rows or captions over it. Each case hands the probes of one video to the judge together and
 * expects one crop, or the whole grid where the evidence does not make a bar.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/media/VideoBars.hpp"

using namespace veradon;

namespace {

constexpr int kGrid = BarCrop::kGridSize;

// A 64 × 64 probe of shot `shot`: a pattern of levels [darkest, darkest + 150] that moves with the
// shot, inside bars of `top`, `bottom`, `left` and `right` cells at level `bar`.
Bitmap probe(int shot, int top, int bottom, int left = 0, int right = 0, int bar = 0, int darkest = 40) {
    Bitmap out(kGrid, kGrid, PixelFormat::gray8);
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            // The counts are cells taken off each side. With 10 at the top and 10 at the bottom of
            // 64 rows, rows 10 to 53 are picture.
            const bool inside = y >= top && y < kGrid - bottom && x >= left && x < kGrid - right;
            // The remainder runs from 0 to 150, so `darkest` may be at most 105 before the level
            // no longer fits in a byte. The shot's term shifts the pattern, so picture cells
            // change between shots while bar cells stay flat.
            out.row(y)[x] = static_cast<std::uint8_t>(inside ? darkest + (x * 7 + y * 3 + shot * 29) % 151 : bar);
        }
    }
    return out;
}

// Rows [first, last] of `frame` set to `level`.
Bitmap withRows(Bitmap frame, int first, int last, int level) {
    // Both ends are included, and the frame is taken by value, so calls can be nested to paint
    // several bands.
    for (int y = first; y <= last; ++y) std::fill(frame.row(y), frame.row(y) + kGrid, static_cast<std::uint8_t>(level));
    return frame;
}

// Cells [first, last] of row `row` of `frame` set to white: a caption's letters.
Bitmap withCaption(Bitmap frame, int row, int first, int last) {
    std::fill(frame.row(row) + first, frame.row(row) + last + 1, std::uint8_t{255});
    return frame;
}

// `count` shots made by `make`.
template <typename Make>
std::vector<Bitmap> shots(int count, Make make) {
    std::vector<Bitmap> out;
    for (int shot = 0; shot < count; ++shot) out.push_back(make(shot));
    return out;
}

// The fields are first row, last row, first column and last column, both ends included. A default
// crop is the expected answer wherever nothing is to be cut.
const BarCrop kWhole{};
const BarCrop kLetterbox{10, 53, 0, 63};

// Bars are judged over a video's frames together: black and lifted bars alike, and the bars of an
// original and of its graded or letterboxed copies come out as one crop.
TEST(VideoBars, TellsBarsOverTheFramesOfAVideo) {
    struct Case {
        std::string name;
        std::vector<Bitmap> probes;
        BarCrop expected;
    };
    // Some cases sit at a limit. Bars of 16 and 16 leave 32 of 64 rows, exactly half, which is
    // already too little for a letterbox. One row of 64 is a loss of about 1.6 %, too small to
    // crop. Pillars of 8 and 9 cells leave columns 8 to 54, since 64 - 9 - 1 = 54.
    const Case cases[] = {
        {"black letterbox", shots(6, [](int s) { return probe(s, 10, 10); }), kLetterbox},
        {"letterbox lifted to the picture's black (washed out)",
         shots(6, [](int s) { return probe(s, 10, 10, 0, 0, 70, 70); }), kLetterbox},
        {"letterbox lifted a little above the picture's black (full-range tag)",
         shots(6, [](int s) { return probe(s, 10, 10, 0, 0, 22, 16); }), kLetterbox},
        {"lifted bars inside a copy's own black bars",
         shots(6, [](int s) { return withRows(withRows(probe(s, 10, 10, 0, 0, 70, 70), 0, 3, 0), 60, 63, 0); }), kLetterbox},
        {"bars of a dark picture whose black is the bars' level",
         shots(6, [](int s) { return probe(s, 10, 10, 0, 0, 0, 0); }), kLetterbox},
        {"pillarbox", shots(6, [](int s) { return probe(s, 0, 0, 8, 9); }), BarCrop{0, 63, 8, 54}},
        {"letterbox and pillarbox", shots(6, [](int s) { return probe(s, 10, 10, 8, 9); }), BarCrop{10, 53, 8, 54}},
        {"one frame in ten with a caption in the bar",
         shots(10, [](int s) { return s == 4 ? withCaption(probe(s, 10, 10), 58, 20, 40) : probe(s, 10, 10); }), kLetterbox},
        {"a caption up to the picture in the bar of one frame in five keeps its rows",
         shots(5, [](int s) {
             Bitmap frame = probe(s, 10, 10);
             // Only shot 4 gets the caption. It fills rows 54 to 58, directly below the picture's
             // last row 53, so the expected crop grows to row 58 and the caption is not cut off.
             for (int row = 54; s == 4 && row <= 58; ++row) frame = withCaption(std::move(frame), row, 20, 40);
             return frame;
         }),
         BarCrop{10, 58, 0, 63}},
        {"a caption over the bar in every frame",
         shots(6, [](int s) { return withCaption(withCaption(probe(s, 10, 10), 58, 20, 40), 59, 18, 44); }), kLetterbox},
        {"a logo over a band at the picture's darkest level",
         shots(6, [](int s) {
             // Bar and darkest picture level are both 40. The logo covers rows 2 to 6, so rows 7
             // to 9 stay flat between it and the picture, and the crop still starts at row 10.
             Bitmap frame = probe(s, 10, 10, 0, 0, 40, 40);
             for (int row = 2; row <= 6; ++row) frame = withCaption(std::move(frame), row, 48, 60);
             return frame;
         }),
         kLetterbox},
        {"no bars", shots(6, [](int s) { return probe(s, 0, 0); }), kWhole},
        {"a dark edge of some shots that others light is picture",
         shots(6, [](int s) { return s % 2 == 0 ? withRows(probe(s, 0, 0, 0, 0, 0, 0), 0, 9, 0) : probe(s, 0, 0); }), kWhole},
        {"a flat bright band is picture", shots(6, [](int s) { return probe(s, 10, 10, 0, 0, 200); }), kWhole},
        {"a band brighter than the darkest picture is picture",
         shots(6, [](int s) { return probe(s, 10, 10, 0, 0, 60, 20); }), kWhole},
        {"a band whose level moves between frames is picture",
         shots(6, [](int s) { return probe(s, 10, 10, 0, 0, s % 2 == 0 ? 0 : 30); }), kWhole},
        {"half of the rows or less left is no letterbox", shots(6, [](int s) { return probe(s, 16, 16); }), kWhole},
        {"a loss of 2 % or less is no crop", shots(6, [](int s) { return probe(s, 1, 0); }), kWhole},
        {"black frames tell nothing", shots(6, [](int) { return Bitmap(kGrid, kGrid, PixelFormat::gray8); }), kWhole},
        {"no frames", {}, kWhole},
        {"probes of another size are left out",
         {probe(0, 10, 10), Bitmap(32, 32, PixelFormat::gray8), probe(1, 10, 10)}, kLetterbox},
    };
    // A failed expectation does not stop the loop, so one run reports each case that is wrong by
    // its name.
    for (const Case& c : cases) {
        EXPECT_EQ(VideoBars::judged(c.probes), c.expected) << c.name;
    }
}

} // namespace
