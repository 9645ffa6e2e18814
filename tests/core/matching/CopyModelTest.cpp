#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/matching/CopyModel.hpp"
#include "support/MatchingFixtures.hpp"

namespace veradon {
namespace {

constexpr int side = 32;
constexpr int cellSide = 16;
constexpr std::size_t cells = 256;

// One sample's pictures as bytes: 32×32 gray levels and 16×16 cells of (blue, red) chroma.
struct Picture {
    std::vector<int> gray = std::vector<int>(1024);
    std::vector<int> blue = std::vector<int>(cells);
    std::vector<int> red = std::vector<int>(cells);

    void fillCell(int cx, int cy, int level, int b, int r) {
        for (int y = 2 * cy; y < 2 * cy + 2; ++y)
            for (int x = 2 * cx; x < 2 * cx + 2; ++x) gray[static_cast<std::size_t>(y * side + x)] = level;
        blue[static_cast<std::size_t>(cy * cellSide + cx)] = b;
        red[static_cast<std::size_t>(cy * cellSide + cx)] = r;
    }
};

// A smooth, mildly coloured scene that drifts slowly, as sample `t` shows it.
Picture scene(int t) {
    Picture picture;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            picture.gray[static_cast<std::size_t>(y * side + x)] =
                static_cast<int>(120 + 45 * std::sin((x + 0.3 * t) / 5.0) + 30 * std::cos(y / 4.0));
    }
    for (int y = 0; y < cellSide; ++y) {
        for (int x = 0; x < cellSide; ++x) {
            picture.blue[static_cast<std::size_t>(y * cellSide + x)] = static_cast<int>(128 + 22 * std::sin((x + 0.15 * t) / 3.0));
            picture.red[static_cast<std::size_t>(y * cellSide + x)] = static_cast<int>(128 + 18 * std::cos(y / 5.0));
        }
    }
    return picture;
}

// What a frame of a video adds to its scene at sample `t`.
using Paint = std::function<void(Picture&, int t)>;

// A ball of one cell (2×2 pixels) of gray `level` and chroma (`blue`, `red`), bouncing about.
Paint ball(int level, int blue, int red) {
    return [=](Picture& picture, int t) { picture.fillCell(2 + (t * 3) % 12, 1 + (t * 5) % 10, level, blue, red); };
}

// A shirt of 2×3 cells of one gray level and chroma, walking across.
Paint shirt(int blue, int red) {
    return [=](Picture& picture, int t) {
        for (int cy = 4; cy < 7; ++cy)
            for (int cx = 1 + t / 2; cx < 3 + t / 2; ++cx) picture.fillCell(cx, cy, 110, blue, red);
    };
}

// A line of words centred in rows 10 and 11: bright letters over `columns`, changing every four
// samples, each line of the template one of `lines`.
Paint lyricLine(std::vector<std::vector<int>> lines) {
    return [=](Picture& picture, int t) {
        for (const int x : lines[static_cast<std::size_t>(t / 4) % lines.size()]) {
            for (int y = 10; y < 12; ++y) picture.gray[static_cast<std::size_t>(y * side + x)] = 245;
        }
    };
}

// A sprite one pixel wide and two high, bright, on a path given per sample.
Paint sprite(const std::function<std::array<int, 2>(int)>& path) {
    return [=](Picture& picture, int t) {
        const auto [x, y] = path(t);
        for (int dy = 0; dy < 2; ++dy) picture.gray[static_cast<std::size_t>((y + dy) * side + x)] = 250;
    };
}

// Burned-in words in the caption band, as a subtitled copy shows them.
Paint subtitles() {
    return [](Picture& picture, int t) {
        for (int x = 6 + t % 3; x < 26; x += 2) picture.gray[static_cast<std::size_t>(28 * side + x)] = 240;
    };
}

// A white patch at 80 % covering 4×4 pixels, drawn over one copy and moving across it.
Paint halfWhiteLogo() {
    return [](Picture& picture, int t) {
        for (int y = 2 + t % 12; y < 6 + t % 12; ++y) {
            for (int x = 4 + (t * 2) % 20; x < 8 + (t * 2) % 20; ++x) {
                auto& level = picture.gray[static_cast<std::size_t>(y * side + x)];
                level = (4 * 255 + level) / 5;
                auto& blue = picture.blue[static_cast<std::size_t>(y / 2 * cellSide + x / 2)];
                auto& red = picture.red[static_cast<std::size_t>(y / 2 * cellSide + x / 2)];
                blue = 128 + (blue - 128) / 5;
                red = 128 + (red - 128) / 5;
            }
        }
    };
}

// A thin line of strong colour across the picture, one cell high.
Paint colourLine() {
    return [](Picture& picture, int) {
        for (int cx = 0; cx < cellSide; ++cx) {
            picture.blue[static_cast<std::size_t>(5 * cellSide + cx)] = 240;
            picture.red[static_cast<std::size_t>(5 * cellSide + cx)] = 100;
        }
    };
}

// What a smaller copy keeps of fine colour: each cell's chroma mixed with the four cells beside it.
Paint lessFineColour() {
    return [](Picture& picture, int) {
        for (auto* chroma : {&picture.blue, &picture.red}) {
            const std::vector<int> sharp = *chroma;
            const auto at = [&](int x, int y) {
                return sharp[static_cast<std::size_t>(std::clamp(y, 0, cellSide - 1) * cellSide + std::clamp(x, 0, cellSide - 1))];
            };
            for (int y = 0; y < cellSide; ++y) {
                for (int x = 0; x < cellSide; ++x) {
                    (*chroma)[static_cast<std::size_t>(y * cellSide + x)] =
                        (4 * at(x, y) + at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) / 8;
                }
            }
        }
    };
}

// A line of strong colour down the left edge of the picture, one cell wide.
Paint colourEdge() {
    return [](Picture& picture, int) {
        for (int cy = 0; cy < cellSide; ++cy) {
            picture.blue[static_cast<std::size_t>(cy * cellSide)] = 60;
            picture.red[static_cast<std::size_t>(cy * cellSide)] = 200;
        }
    };
}

// A strip of black bar a copy kept along its left edge: the outermost column of pixels and of
// colour cells blended half with black.
Paint barStrip() {
    return [](Picture& picture, int) {
        for (int y = 0; y < side; ++y) picture.gray[static_cast<std::size_t>(y * side)] /= 2;
        for (auto* chroma : {&picture.blue, &picture.red}) {
            for (int cy = 0; cy < cellSide; ++cy) {
                auto& value = (*chroma)[static_cast<std::size_t>(cy * cellSide)];
                value = 128 + (value - 128) / 2;
            }
        }
    };
}

// A patch of strong colour in the top right of the picture, and a white box a copy draws over it.
Paint colourPatch() {
    return [](Picture& picture, int) {
        for (int cy = 1; cy < 5; ++cy)
            for (int cx = 10; cx < 15; ++cx) picture.fillCell(cx, cy, 90, 200, 90);
    };
}
Paint whiteBox() {
    return [](Picture& picture, int) {
        for (int cy = 2; cy < 4; ++cy)
            for (int cx = 11; cx < 14; ++cx) picture.fillCell(cx, cy, 250, 128, 128);
    };
}

// A white box at 80 % over the patch of strong colour, drawn over a copy and moving across it.
Paint halfWhiteBoxOverThePatch() {
    return [](Picture& picture, int t) {
        const int cx = 10 + t % 4;
        for (int cy = 2; cy < 4; ++cy) {
            const auto cell = static_cast<std::size_t>(cy * cellSide + cx);
            picture.fillCell(cx, cy, (4 * 255 + 90) / 5, 128 + (picture.blue[cell] - 128) / 5, 128 + (picture.red[cell] - 128) / 5);
        }
    };
}

// A pale, near-still purple gradient in place of the scene: round the middle of the picture (or the
// column `centre` gives for sample `t`), or along the picture from left to right, over 36 levels.
Paint paleGradient(bool round, const std::function<double(int t)>& centre = [](int) { return 15.5; }) {
    return [=](Picture& picture, int t) {
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const double along = round ? std::hypot(x - centre(t), y - 11.5) / 20.0 : x / 31.0;
                picture.gray[static_cast<std::size_t>(y * side + x)] = static_cast<int>(196 + 36 * std::min(along, 1.0) + 0.1 * t);
            }
        }
        std::fill(picture.blue.begin(), picture.blue.end(), 140);
        std::fill(picture.red.begin(), picture.red.end(), 142);
    };
}

// The round pale gradient, its centre sweeping right by 6 pixels a sample (and back every four
// samples), `behind` pixels back along its sweep: a fast pan, as a copy holding the picture of a
// frame before shows it.
Paint panningPaleGradient(int behind) {
    return paleGradient(true, [=](int t) { return 6.0 + 6.0 * (t % 4) - behind; });
}

// A copy whose smooth shading came out in bands of four levels, as a starved encoder leaves it.
Paint banded() {
    return [](Picture& picture, int) {
        for (int& level : picture.gray) level = level / 4 * 4 + 2;
    };
}

// A dark logo in the top right corner of a copy, and a faint lift of 18 levels over a broad patch
// of it: what each adds goes one way, the copy the darker at the logo and the lighter over the patch.
Paint darkLogo() {
    return [](Picture& picture, int) {
        for (int y = 2; y < 5; ++y)
            for (int x = 26; x < 29; ++x) picture.gray[static_cast<std::size_t>(y * side + x)] = 20;
    };
}
Paint faintLift() {
    return [](Picture& picture, int) {
        for (int y = 4; y < 16; ++y)
            for (int x = 4; x < 16; ++x) picture.gray[static_cast<std::size_t>(y * side + x)] += 18;
    };
}

// A band of green across rows 9 to 11 of cells with a thin line of colour (`blue`, `red`) along
// it, bobbing by half a cell: within row 10 at even samples, half mixed with the green over rows 10
// and 11 at odd ones; `held`, the other way round, as samples held from a frame before show it.
Paint bobbingLineAlongAGreenBand(int blue, int red, bool held) {
    return [=](Picture& picture, int t) {
        constexpr int green[] = {70, 60};
        const bool halfACellOn = (t % 2 == 1) != held;
        for (int cy = 9; cy < 12; ++cy) {
            for (int cx = 0; cx < cellSide; ++cx) {
                const auto cell = static_cast<std::size_t>(cy * cellSide + cx);
                const int share = halfACellOn ? (cy == 10 || cy == 11 ? 1 : 0) : (cy == 10 ? 2 : 0);
                picture.blue[cell] = (green[0] * (2 - share) + blue * share) / 2;
                picture.red[cell] = (green[1] * (2 - share) + red * share) / 2;
            }
        }
    };
}

// What a copy does to a whole picture: a tone curve of gray and a map of its chroma.
struct Grade {
    std::function<int(int)> gray = [](int level) { return level; };
    std::function<int(int)> blue = [](int chroma) { return chroma; };
    std::function<int(int)> red = [](int chroma) { return chroma; };
};

// A strong grade: a gamma and contrast curve, colours warmed (a colour temperature) and washed
// a little toward gray.
Grade warmedAndCurved() {
    return {[](int level) { return static_cast<int>(16 + 219 * std::pow(level / 255.0, 0.7)); },
            [](int chroma) { return 128 + (chroma - 128) * 4 / 5 - 18; },
            [](int chroma) { return 128 + (chroma - 128) * 4 / 5 + 14; }};
}

// The frame of sample `t` of a video: its scene, what it adds (`paints`), then graded, with noise
// of up to `noise` levels from `random`.
FrameHash frameOf(int t, const std::vector<Paint>& paints, const Grade& grade, int noise, std::mt19937& random) {
    Picture picture = scene(t);
    for (const auto& paint : paints) paint(picture, t);
    std::uniform_int_distribution<int> jitter(-noise, noise);
    FrameHash frame = test::grayFrame(t / 20.0, 0);
    for (std::size_t i = 0; i < picture.gray.size(); ++i)
        (*frame.grayBytes)[i] = static_cast<std::uint8_t>(std::clamp(grade.gray(picture.gray[i]) + jitter(random), 0, 255));
    std::vector<std::uint8_t> colour(2 * cells);
    for (std::size_t cell = 0; cell < cells; ++cell) {
        colour[cell] = static_cast<std::uint8_t>(std::clamp(grade.blue(picture.blue[cell]) + jitter(random), 0, 255));
        colour[cells + cell] = static_cast<std::uint8_t>(std::clamp(grade.red(picture.red[cell]) + jitter(random), 0, 255));
    }
    frame.colourBytes = std::move(colour);
    return frame;
}

constexpr int samples = 20;

// Two videos of `samples` frames over one scene, the left one as it was made and the right one
// graded and with noise.
struct Videos {
    std::vector<FrameHash> left;
    std::vector<FrameHash> right;
};
Videos videos(const std::vector<Paint>& left, const std::vector<Paint>& right, const Grade& grade, int noise = 3) {
    std::mt19937 random(11);
    Videos made;
    for (int t = 0; t < samples; ++t) {
        made.left.push_back(frameOf(t, left, Grade{}, 1, random));
        made.right.push_back(frameOf(t, right, grade, noise, random));
    }
    return made;
}

// How the samples of two videos are paired: whether each pair shows one moment (one frame rate), and
// how much later than the left one the right one is decoded, the samples a quarter of a second apart.
struct Sampling {
    bool oneMoment = true;
    double rightLater = 0;
};
// At one frame rate; at two, the right one decoded a frame of a 24-fps video later (where a copy at a
// lower frame rate shows the picture it held); and at two rates high enough that every pair is
// decoded within a hundredth of a second (50 and 60 frames per second), where the picture of a copy
// converted to the other rate may still be the one of a frame before.
constexpr Sampling atOneMoment{};
constexpr Sampling heldAFrame{false, 0.042};
constexpr Sampling atTwoHighRates{false, 0.006};

Videos sampled(Videos made, Sampling sampling) {
    if (sampling.oneMoment) return made;
    for (std::size_t k = 0; k < made.left.size(); ++k) {
        made.left[k].time = 0.25 * static_cast<double>(k);
        made.right[k].time = made.left[k].time + sampling.rightLater;
    }
    return made;
}

std::vector<CopyModel::Pair> pairsOf(const Videos& made, bool oneMoment = true) {
    std::vector<CopyModel::Pair> pairs;
    for (std::size_t k = 0; k < made.left.size(); ++k) pairs.push_back({&made.left[k], &made.right[k], oneMoment});
    return pairs;
}

// Two videos over one scene: what each adds, the grade the right one is given, and whether they are
// different videos.
struct DecisionCase {
    const char* name;
    std::vector<Paint> left;
    std::vector<Paint> right;
    Grade grade;
    bool different;
};

// Checks each case's decision both ways round, over pairs sampled as `sampling` says.
void expectDecisions(const std::vector<DecisionCase>& cases, Sampling sampling) {
    for (const auto& c : cases) {
        const Videos made = sampled(videos(c.left, c.right, c.grade), sampling);
        EXPECT_EQ(CopyModel(pairsOf(made, sampling.oneMoment)).differentVideos(), c.different) << c.name;
        const Videos swapped{made.right, made.left};
        EXPECT_EQ(CopyModel(pairsOf(swapped, sampling.oneMoment)).differentVideos(), c.different) << c.name << ", the other way";
    }
}

// Each kind of copy leaves noise alone once its change to the whole picture is undone, whatever
// it did to tone and colour; each kind of other video leaves a region of its own in most pairs,
// in brightness or in colour, also under a strong grade. Checked both ways round.
TEST(CopyModelDecision, CopiesLeaveNoiseAndOtherVideosLeaveRegionsOfTheirOwn) {
    const Paint yellowBall = ball(200, 60, 170);
    const auto path = [](int t) { return std::array<int, 2>{3 + t, 4 + (t * 7) % 14}; };
    const auto otherPath = [](int t) { return std::array<int, 2>{28 - t, 20 - (t * 5) % 14}; };
    const std::vector<std::vector<int>> lines{{8, 9, 10, 12, 13, 15, 16, 17, 19, 20, 22, 23}, {10, 11, 13, 14, 16, 18, 19, 21}};
    const std::vector<std::vector<int>> otherLines{{4, 5, 6, 9, 10, 11, 14, 24, 25, 26}, {3, 4, 5, 20, 21, 22, 27, 28}};
    expectDecisions({
        {"a copy with noise alone", {yellowBall}, {yellowBall}, Grade{}, false},
        {"a copy graded in tone and colour", {yellowBall}, {yellowBall}, warmedAndCurved(), false},
        {"a graded copy with subtitles burned in", {yellowBall}, {yellowBall, subtitles()}, warmedAndCurved(), false},
        {"a copy with a half-transparent white logo moving over it", {yellowBall}, {yellowBall, halfWhiteLogo()}, Grade{}, false},
        {"a copy with a white box drawn over a patch of strong colour", {yellowBall, colourPatch()},
         {yellowBall, colourPatch(), whiteBox()}, Grade{}, false},
        {"a copy with a half-transparent white box moving over a patch of strong colour", {yellowBall, colourPatch()},
         {yellowBall, colourPatch(), halfWhiteBoxOverThePatch()}, Grade{}, false},
        {"a smaller copy, its thin line of strong colour paler and spread", {yellowBall, colourLine()},
         {yellowBall, colourLine(), lessFineColour()}, Grade{}, false},
        {"a copy that kept a strip of black bar", {yellowBall, colourEdge()}, {yellowBall, colourEdge(), barStrip()},
         warmedAndCurved(), false},
        {"a copy of a pale gradient, graded", {paleGradient(true)}, {paleGradient(true)}, warmedAndCurved(), false},
        {"a copy of a pale gradient in bands", {paleGradient(true)}, {paleGradient(true), banded()}, Grade{}, false},
        {"a copy with a dark logo and a faint lift over a broad patch", {yellowBall}, {yellowBall, darkLogo(), faintLift()},
         Grade{}, false},
        {"a lilac ball 15 levels darker", {yellowBall}, {ball(185, 170, 170)}, Grade{}, true},
        {"a lilac ball 15 levels darker, graded", {yellowBall}, {ball(185, 170, 170)}, warmedAndCurved(), true},
        {"a sky-blue ball as bright", {yellowBall}, {ball(200, 175, 90)}, Grade{}, true},
        {"a red shirt for a blue one", {shirt(180, 110)}, {shirt(100, 185)}, Grade{}, true},
        {"another line of words on one template", {lyricLine(lines)}, {lyricLine(otherLines)}, Grade{}, true},
        {"a sprite on another path", {sprite(path)}, {sprite(otherPath)}, warmedAndCurved(), true},
        {"pale gradients of other shapes", {paleGradient(true)}, {paleGradient(false)}, Grade{}, true},
        {"pale gradients of other shapes, graded", {paleGradient(true)}, {paleGradient(false)}, warmedAndCurved(), true},
        {"pale gradients round centres five pixels apart, graded", {paleGradient(true, [](int) { return 13.0; })},
         {paleGradient(true, [](int) { return 18.0; })}, warmedAndCurved(), true},
    }, atOneMoment);
}

// The fit takes the right side's levels to the left's through a curve that never falls, and the
// noise it leaves is about the noise the copy was made with, not what a thing of its own adds.
TEST(CopyModelFit, TheCurveUndoesTheGradeAndTheNoiseIsTheCopys) {
    const Grade grade = warmedAndCurved();
    const Videos graded = videos({ball(200, 60, 170)}, {ball(185, 170, 170)}, grade, 3);
    const CopyModel model(pairsOf(graded));
    for (int level = 60; level <= 190; level += 10) {
        if (model.mapsLeft()) {
            EXPECT_NEAR(model.grayCurve()[static_cast<std::size_t>(level)], grade.gray(level), 3) << level;
        } else {
            EXPECT_NEAR(model.grayCurve()[static_cast<std::size_t>(grade.gray(level))], level, 3) << level;
        }
    }
    EXPECT_TRUE(std::is_sorted(model.grayCurve().begin(), model.grayCurve().end()));
    EXPECT_LT(model.grayNoise(), 6);
    EXPECT_LT(model.colourNoise(), 9);

    // Two gradients of other shapes differ broadly and smoothly: that raises the spread of the
    // residual, but not its noise from pixel to pixel, which stays the copy's.
    const CopyModel gradients(pairsOf(videos({paleGradient(true)}, {paleGradient(false)}, Grade{}, 3)));
    EXPECT_GT(gradients.grayNoise(), 4);
    EXPECT_LT(gradients.detailNoise(), 3);
}

// A stretch of broken samples (other pictures all over) and two samples with a small block of
// their own do not make another video, nor do pairs whose samples lie apart in time where a thing
// moved on a pixel or two between them, or further at pairs here and there (fast motion). Another
// thing in pairs apart in time counts where it shows in pairs side by side.
TEST(CopyModelDecision, OddPairsOrMotionBetweenSamplesApartAreNoVideoOfItsOwn) {
    const Paint yellowBall = ball(200, 60, 170);
    Videos damaged = videos({yellowBall}, {yellowBall}, Grade{});
    for (std::size_t k = 4; k < 9; ++k) {
        for (std::size_t i = 0; i < 1024; ++i) (*damaged.right[k].grayBytes)[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 255 : i % 3 == 1 ? 0 : 128);
    }
    for (const std::size_t k : {12, 13}) {
        for (const int y : {6, 7}) {
            for (const int x : {20, 21}) (*damaged.right[k].grayBytes)[static_cast<std::size_t>(y * side + x)] = 255;
            for (const int x : {26, 27}) (*damaged.right[k].grayBytes)[static_cast<std::size_t>(y * side + x)] = 0;
        }
    }
    EXPECT_FALSE(CopyModel(pairsOf(damaged)).differentVideos());

    // The right video's samples lie a little later: its sprite one or two pixels further on, and
    // at every third sample four.
    const auto path = [](int t) { return std::array<int, 2>{3 + t, 6}; };
    const auto later = [](int t) { return std::array<int, 2>{std::min(30, 4 + t + (t % 3 == 0 ? 3 : t % 2)), 6}; };
    const Videos apart = videos({sprite(path)}, {sprite(later)}, Grade{});
    EXPECT_FALSE(CopyModel(pairsOf(apart, false)).differentVideos());

    const auto otherPath = [](int t) { return std::array<int, 2>{28 - t, 20}; };
    const Videos other = videos({sprite(path)}, {sprite(otherPath)}, Grade{});
    const CopyModel model(pairsOf(other, false));
    EXPECT_TRUE(model.differentVideos());
    EXPECT_GE(model.pairsOfTheirOwn(), samples / 2);
}

// A copy at a lower frame rate holds, at a sample's moment, its picture of a frame before: a thin
// line of colour that moved on by half a cell lies half mixed over two cells where the other video
// shows it within one. What stretches a blend of two neighbouring cells of the other picture back
// to the pure line is no colour of its own; a line or a ball of another colour still is. Checked
// both ways round.
TEST(CopyModelDecision, ALineOfColourHeldAFrameIsNoColourOfItsOwn) {
    const Paint yellowBall = ball(200, 60, 170);
    const std::vector<Paint> line{bobbingLineAlongAGreenBand(240, 100, false), yellowBall};
    expectDecisions({
        {"the line half a cell on", line, {bobbingLineAlongAGreenBand(240, 100, true), yellowBall}, Grade{}, false},
        {"a line of another colour half a cell on", line, {bobbingLineAlongAGreenBand(100, 220, true), yellowBall}, Grade{}, true},
        {"a lilac ball beside the line half a cell on", line, {bobbingLineAlongAGreenBand(240, 100, true), ball(185, 170, 170)},
         Grade{}, true},
    }, heldAFrame);
}

// Pale gradients that stay still show their broad shading alike a held frame apart, and at two
// frame rates whose samples are decoded closer than that: gradients of other shapes are other
// videos there as at one moment, and a copy of one, graded or in bands, is not. A gradient panning
// fast has moved on between a held frame and the other video's: its shading a few pixels off is no
// shading of its own. Checked both ways round.
TEST(CopyModelDecision, PaleGradientsStillAcrossAHeldFrameAreToldApartByTheirShading) {
    for (const Sampling sampling : {heldAFrame, atTwoHighRates}) {
        SCOPED_TRACE(sampling.rightLater);
        expectDecisions({
            {"pale gradients of other shapes", {paleGradient(true)}, {paleGradient(false)}, Grade{}, true},
            {"pale gradients of other shapes, graded", {paleGradient(true)}, {paleGradient(false)}, warmedAndCurved(), true},
            {"pale gradients round centres four pixels apart", {paleGradient(true, [](int) { return 13.5; })},
             {paleGradient(true, [](int) { return 17.5; })}, Grade{}, true},
            {"a copy of a pale gradient, graded", {paleGradient(true)}, {paleGradient(true)}, warmedAndCurved(), false},
            {"a copy of a pale gradient in bands", {paleGradient(true)}, {paleGradient(true), banded()}, Grade{}, false},
            {"a copy of a pale gradient panning fast", {panningPaleGradient(0)}, {panningPaleGradient(5)}, Grade{}, false},
        }, sampling);
    }
}

} // namespace
} // namespace veradon
