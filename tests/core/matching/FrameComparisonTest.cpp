#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/matching/FrameComparison.hpp"
#include "support/MatchingFixtures.hpp"

namespace veradon {
namespace {

// The address of each of `frames`.
std::vector<const FrameHash*> pointers(const std::vector<FrameHash>& frames) {
    std::vector<const FrameHash*> result;
    for (const auto& frame : frames) result.push_back(&frame);
    return result;
}

// Eight frames of random gray levels (30...225) with colour pictures, and copies of them: the copy's
// level at a pixel is `copyLevel(level, cell)` by the colour cell over it; a cell's chroma (blue,
// red) are `colour(cell)` in the original and `copyColour(cell)` in the copy.
struct ToneChangedFrames {
    std::vector<FrameHash> originals;
    std::vector<FrameHash> copies;
};
using CellChroma = std::function<std::array<std::uint8_t, 2>(std::size_t cell)>;
ToneChangedFrames toneChangedFrames(unsigned seed, const std::function<std::uint8_t(std::uint8_t, std::size_t)>& copyLevel,
                                    const CellChroma& colour, const CellChroma& copyColour) {
    constexpr std::size_t cells = frames::colourImageSide * frames::colourImageSide;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(30, 225);
    ToneChangedFrames made;
    for (int f = 0; f < 8; ++f) {
        FrameHash original = test::grayFrame(f / 10.0, 0);
        FrameHash copy = test::grayFrame(f / 10.0, 0);
        std::vector<std::uint8_t> originalColour(frames::colourImageSize);
        std::vector<std::uint8_t> copiedColour(frames::colourImageSize);
        for (std::size_t cell = 0; cell < cells; ++cell) {
            const auto from = colour(cell);
            const auto to = copyColour(cell);
            for (std::size_t c = 0; c < 2; ++c) {
                originalColour[c * cells + cell] = from[c];
                copiedColour[c * cells + cell] = to[c];
            }
        }
        original.colourBytes = originalColour;
        copy.colourBytes = copiedColour;
        for (std::size_t i = 0; i < frames::grayImageSize; ++i) {
            const auto value = static_cast<std::uint8_t>(level(random));
            (*original.grayBytes)[i] = value;
            (*copy.grayBytes)[i] = copyLevel(value, (i / 32 / 2) * frames::colourImageSide + (i % 32) / 2);
        }
        made.originals.push_back(std::move(original));
        made.copies.push_back(std::move(copy));
    }
    return made;
}

// Checks the still gray picture of `frames`, or their still colour picture, against the lower
// middle of each byte's sorted values.
void expectLowerMedians(const std::vector<FrameHash>& frames, const std::string& label, bool colour = false) {
    std::vector<std::uint8_t> still;
    if (colour) {
        const auto picture = frames::colourStillPicture(pointers(frames));
        still.assign(picture.begin(), picture.end());
    } else {
        const auto picture = frames::stillPicture(pointers(frames));
        still.assign(picture.begin(), picture.end());
    }
    for (std::size_t i = 0; i < still.size(); ++i) {
        std::vector<std::uint8_t> levels;
        for (const auto& frame : frames) levels.push_back(colour ? (*frame.colourBytes)[i] : (*frame.grayBytes)[i]);
        std::sort(levels.begin(), levels.end());
        ASSERT_EQ(still[i], levels[(levels.size() - 1) / 2]) << label << ", byte " << i;
    }
}

// The still picture holds, per pixel, the lower middle of the frames' levels, whatever their count
// and spread (levels clustered in one sixteenth, spread over all, at 0 and 255).
TEST(FrameComparisonStillPicture, IsThePerPixelLowerMedian) {
    std::mt19937 random(7);
    for (const int count : {1, 2, 3, 5, 24, 47, 48}) {
        for (const int spread : {1, 16, 256}) {
            std::vector<FrameHash> frames;
            for (int f = 0; f < count; ++f) {
                FrameHash frame = test::grayFrame(f / 100.0, 0);
                std::uniform_int_distribution<int> level(0, spread - 1);
                const int base = spread == 256 ? 0 : 255 - spread + 1;
                for (auto& byte : *frame.grayBytes) byte = static_cast<std::uint8_t>(base + level(random));
                frames.push_back(std::move(frame));
            }
            expectLowerMedians(frames, std::to_string(count) + " frames, spread " + std::to_string(spread));
        }
    }
}

// The still colour picture holds, per chroma byte, the lower middle of the frames' bytes: a thing
// shown in fewer than half of the frames is not in it.
TEST(FrameComparisonStillPicture, TheColourStillPictureIsThePerByteLowerMedian) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const int count : {1, 2, 3, 4, 48}) {
        std::vector<FrameHash> frames;
        for (int f = 0; f < count; ++f) {
            FrameHash frame = test::grayFrame(f / 100.0, 0);
            std::vector<std::uint8_t> colour(frames::colourImageSize);
            for (auto& value : colour) value = static_cast<std::uint8_t>(byte(random));
            frame.colourBytes = std::move(colour);
            frames.push_back(std::move(frame));
        }
        expectLowerMedians(frames, std::to_string(count) + " frames", true);
    }
}

// Past 255 frames a pixel's count no longer fits one byte: the median stays exact across runs of
// frames, with most levels below it, above it, or on it.
TEST(FrameComparisonStillPicture, StaysTheLowerMedianPastTwoHundredFiftyFiveFrames) {
    std::mt19937 random(11);
    for (const int count : {255, 256, 257, 511, 600}) {
        std::vector<FrameHash> frames;
        for (int f = 0; f < count; ++f) {
            FrameHash frame = test::grayFrame(f / 1000.0, 0);
            for (std::size_t i = 0; i < frames::grayImageSize; ++i) {
                // Pixel 0 sees 0 in all but the last frame, pixel 1 sees 255 in all but the last, the
                // rest vary.
                const bool last = f == count - 1;
                const int level = i == 0 ? (last ? 200 : 0) : i == 1 ? (last ? 3 : 255)
                                                                     : std::uniform_int_distribution<int>(0, 255)(random);
                (*frame.grayBytes)[i] = static_cast<std::uint8_t>(level);
            }
            frames.push_back(std::move(frame));
        }
        expectLowerMedians(frames, std::to_string(count) + " frames");
    }
}

// Every level of a pixel lies below the levels tried for it, the most a count can reach: around
// 255 frames, whether one count holds them or runs of counts add up.
TEST(FrameComparisonStillPicture, StaysTheLowerMedianWhereEveryFrameShowsOneLevel) {
    for (const int count : {254, 255, 256, 300}) {
        std::vector<FrameHash> frames;
        for (int f = 0; f < count; ++f) frames.push_back(test::grayFrame(f / 1000.0, 7));
        expectLowerMedians(frames, std::to_string(count) + " frames at level 7");
    }
}

// Remembered still pictures are given back only for the very same gray pictures: not for a run
// whose last frame differs in one level, nor for part of a remembered run, nor after being pushed
// out by other runs.
TEST(FrameComparisonStillPicture, IsRememberedOnlyForTheSamePictures) {
    std::mt19937 random(5);
    const auto run = [&](int count) {
        std::vector<FrameHash> frames;
        for (int f = 0; f < count; ++f) {
            FrameHash frame = test::grayFrame(f, 0);
            for (auto& byte : *frame.grayBytes) byte = static_cast<std::uint8_t>(random() % 256);
            frames.push_back(std::move(frame));
        }
        return frames;
    };
    std::vector<std::vector<FrameHash>> runs{run(3), {}, {}, run(3), run(5), run(2), run(4), run(6)};
    runs[1] = runs[0];
    // Pixel 0 of the last frame drops below the other two: the middle level of pixel 0 changes.
    const auto lowest = std::min((*runs[0][0].grayBytes)[0], (*runs[0][1].grayBytes)[0]);
    (*runs[1][2].grayBytes)[0] = static_cast<std::uint8_t>(lowest == 0 ? 0 : lowest - 1);
    runs[2].assign(runs[0].begin(), runs[0].begin() + 2);
    ASSERT_NE(frames::stillPicture(pointers(runs[0])), frames::stillPicture(pointers(runs[1])));
    ASSERT_NE(frames::stillPicture(pointers(runs[0])), frames::stillPicture(pointers(runs[2])));
    for (const std::size_t index : {0, 1, 0, 2, 0, 3, 4, 5, 6, 7, 0, 1, 2, 1}) {
        EXPECT_EQ(frames::cachedStillPicture(pointers(runs[index])), frames::stillPicture(pointers(runs[index])))
            << "run " << index;
    }
}

// Whether moving parts agree follows the correlation of the departures over the pixels where one
// frame or the other departs, also at the extremes of the levels (departures of ±255 on every pixel, differences up to 510), where sums over 1024 pixels
// are largest.
TEST(FrameComparisonMovingParts, AgreeAsTheCorrelationOfTheDeparturesSays) {
    const auto uniform = [](std::uint8_t level) {
        frames::GrayPicture picture;
        picture.fill(level);
        return picture;
    };
    // The first `count` pixels depart by `step` one way in even pixels and the other way in odd
    // ones; the others show the base level.
    const auto alternating = [](std::uint8_t base, int step, std::size_t count = frames::grayImageSize) {
        FrameHash frame = test::grayFrame(0, base);
        for (std::size_t i = 0; i < count; ++i)
            (*frame.grayBytes)[i] = static_cast<std::uint8_t>(i % 2 == 0 ? base + step : base - step);
        return frame;
    };
    // `frame` with a white box `width` × `height` from column 4 and row `top` (words).
    const auto box = [](FrameHash frame, int top, int width, int height) {
        for (int y = top; y < top + height; ++y)
            for (int x = 4; x < 4 + width; ++x) (*frame.grayBytes)[static_cast<std::size_t>(y * 32 + x)] = 235;
        return frame;
    };
    struct Case {
        const char* name;
        FrameHash left;
        frames::GrayPicture leftStill;
        FrameHash right;
        frames::GrayPicture rightStill;
        bool agree;
    };
    const std::vector<Case> cases{
        {"both +255 everywhere", test::grayFrame(0, 255), uniform(0), test::grayFrame(0, 255), uniform(0), true},
        {"+255 against -255 everywhere", test::grayFrame(0, 255), uniform(0), test::grayFrame(0, 0), uniform(255), false},
        {"+255 against nothing", test::grayFrame(0, 255), uniform(0), test::grayFrame(0, 40), uniform(40), false},
        {"nothing against nothing", test::grayFrame(0, 40), uniform(40), test::grayFrame(0, 90), uniform(90), true},
        {"same pattern, half the contrast", alternating(128, 100), uniform(128), alternating(128, 50), uniform(128), true},
        {"opposite pattern", alternating(128, 100), uniform(128), alternating(128, -100), uniform(128), false},
        {"pattern against a shift of all", alternating(128, 100), uniform(128), test::grayFrame(0, 228), uniform(128), false},
        // One frame shows what moves in the other, and more (burned-in text): they agree either way.
        {"pattern in an eighth against it everywhere", alternating(128, 100, 128), uniform(128), alternating(128, 100),
         uniform(128), true},
        {"pattern everywhere against it in an eighth", alternating(128, 100), uniform(128), alternating(128, 100, 128),
         uniform(128), true},
        {"pattern in an eighth against the opposite everywhere", alternating(128, 100, 128), uniform(128),
         alternating(128, -100), uniform(128), false},
        // A line of words across the caption band over a picture that stays put (a subtitled copy of
        // a still scene) agrees with the bare picture when what lies above the band agrees; a figure
        // there, or words higher up, do not.
        {"words across the caption band against nothing", box(test::grayFrame(0, 128), 28, 24, 3), uniform(128), test::grayFrame(0, 128),
         uniform(128), true},
        {"words across the caption band against nothing, over a pattern that agrees", box(alternating(128, 100, 128), 28, 24, 3),
         uniform(128), alternating(128, 50, 128), uniform(128), true},
        {"words across the caption band, over the opposite pattern", box(alternating(128, 100, 128), 28, 24, 3), uniform(128),
         alternating(128, -100, 128), uniform(128), false},
        {"a figure two columns wide in the caption band against nothing", box(test::grayFrame(0, 128), 28, 2, 3), uniform(128),
         test::grayFrame(0, 128), uniform(128), false},
        {"words in the middle of the picture against nothing", box(test::grayFrame(0, 128), 14, 24, 3), uniform(128),
         test::grayFrame(0, 128), uniform(128), false},
        {"two lines of words, the upper one above the caption band, against nothing",
         box(box(test::grayFrame(0, 128), 27, 24, 3), 21, 24, 4), uniform(128), test::grayFrame(0, 128), uniform(128), true},
        {"words across the lowest half against nothing", box(test::grayFrame(0, 128), 16, 24, 16), uniform(128),
         test::grayFrame(0, 128), uniform(128), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frames::movingPartsAgree(c.left, c.leftStill, c.right, c.rightStill), c.agree) << c.name;
    }
}

// What two frames show of their own: counted per pixel beyond 48 levels apart, each way, and two
// different foregrounds only when both ways hold a few pixels and neither side is a mere fifth of
// the other (text over one frame only brightens it; an outline darkens a few pixels).
TEST(FrameComparisonForeground, TwoWaysOnlyWhereEachFrameShowsSomethingOfItsOwn) {
    // A 100-level picture with `bright` pixels of the given rows set to 230 and `dark` ones to 20.
    const auto picture = [](int firstBright, int brightCount, int firstDark = 0, int darkCount = 0) {
        FrameHash frame = test::grayFrame(0, 100);
        for (int i = 0; i < brightCount; ++i) (*frame.grayBytes)[static_cast<std::size_t>(firstBright + i)] = 230;
        for (int i = 0; i < darkCount; ++i) (*frame.grayBytes)[static_cast<std::size_t>(firstDark + i)] = 20;
        return frame;
    };
    FrameHash noisy = test::grayFrame(0, 100);
    for (std::size_t i = 0; i < frames::grayImageSize; ++i) (*noisy.grayBytes)[i] = static_cast<std::uint8_t>(100 + (i * 7) % 41 - 20);
    struct Case {
        const char* name;
        FrameHash left;
        FrameHash right;
        int leftBrighter;
        int rightBrighter;
        bool bothWays;
    };
    const std::vector<Case> cases{
        {"equal", picture(0, 0), picture(0, 0), 0, 0, false},
        {"noise of up to 40 levels", picture(0, 0), noisy, 0, 0, false},
        {"a line of text over the right only", picture(0, 0), picture(832, 40), 0, 40, false},
        {"text over the right, outlined in 6 dark pixels", picture(0, 0), picture(832, 40, 900, 6), 6, 40, false},
        {"another line of text on each", picture(832, 20), picture(852, 20), 20, 20, true},
        {"a figure in two places", picture(100, 6), picture(500, 4), 6, 4, true},
        {"a figure of 2 pixels in two places", picture(100, 2), picture(500, 2), 2, 2, false},
        {"text on each, one a fifth of the other", picture(832, 5), picture(852, 25), 5, 25, false},
        {"text on each, one 2/5 of the other", picture(832, 10), picture(852, 25), 10, 25, true},
    };
    for (const auto& c : cases) {
        const auto difference = frames::foregroundDifference(c.left, c.right);
        EXPECT_EQ(difference.leftBrighter, c.leftBrighter) << c.name;
        EXPECT_EQ(difference.rightBrighter, c.rightBrighter) << c.name;
        EXPECT_EQ(difference.bothWays(), c.bothWays) << c.name;
    }
}

// A frame of 32×32 levels given per pixel.
FrameHash pictureOf(const std::function<int(int x, int y)>& level) {
    FrameHash frame = test::grayFrame(0, 0);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            (*frame.grayBytes)[static_cast<std::size_t>(y * 32 + x)] = static_cast<std::uint8_t>(std::clamp(level(x, y), 0, 255));
    }
    return frame;
}

// A textured picture, and the same with what a copy or another video changes in it.
int texture(int x, int y) { return 90 + (x * 13 + y * 7) % 60; }

// Where two frames differ plainly, and where they differ noticeably away from those pixels: what one
// frame shows over a picture otherwise alike stands out (its edges lie beside it), while a copy of
// fine detail that differs a little all over, and plainly here and there, does not.
TEST(FrameComparisonForeground, StandsOutOnlyOverAPictureOtherwiseAlike) {
    const FrameHash plain = pictureOf(texture);
    // Words on a line: bright blocks in rows 12 and 13, with softer edges in rows 11 and 14.
    const FrameHash words = pictureOf([](int x, int y) {
        const bool word = x >= 4 && x < 28 && x % 6 != 0;
        if (word && (y == 12 || y == 13)) return 240;
        if (word && (y == 11 || y == 14)) return texture(x, y) + 30;
        return texture(x, y);
    });
    // Fine detail resampled: every pixel 20 levels off one way or the other, and nine pixels (each
    // with its 3×3 pixels inside the picture, none near another) 70 levels off.
    const FrameHash resampled = pictureOf([](int x, int y) {
        const bool plainly = x % 10 == 5 && y % 10 == 5;
        return texture(x, y) + (plainly ? 70 : ((x + y) % 2 == 0 ? 20 : -20));
    });
    struct Case {
        const char* name;
        const FrameHash& right;
        int plain;
        int elsewhere;
        bool standsOut;
    };
    const Case cases[] = {
        {"equal", plain, 0, 0, true},
        {"words over one frame", words, 40, 0, true},
        {"fine detail resampled", resampled, 9, 1024 - 9 * 9, false},
    };
    for (const auto& c : cases) {
        const auto spread = frames::differenceSpread(plain, c.right);
        EXPECT_EQ(spread.plain, c.plain) << c.name;
        EXPECT_EQ(spread.elsewhere, c.elsewhere) << c.name;
        EXPECT_EQ(spread.standsOut(), c.standsOut) << c.name;
    }
}

// Where two frames differ noticeably above the caption band, and where beyond noise: other words of
// one line over one picture differ noticeably both ways by less than plainly, in a part of the
// picture, unless the rest of the picture differs beyond noise too; a box over one frame differs one
// way, words in the caption band count nowhere, and fine detail resampled differs all over.
TEST(FrameComparisonForeground, NoticeablyEachWayOnlyInAPartOfAPictureOtherwiseAlike) {
    // A line of words in rows 15 and 16, its letters 30 levels above the picture where `letter`.
    const auto line = [](int row, const std::function<bool(int x)>& letter) {
        return pictureOf([=](int x, int y) { return texture(x, y) + ((y == row || y == row + 1) && x >= 6 && x < 26 && letter(x) ? 30 : 0); });
    };
    const FrameHash words = line(15, [](int x) { return x % 4 != 0; });
    const FrameHash otherWords = line(15, [](int x) { return x % 3 != 0; });
    FrameHash otherWordsOffAtTheTop = otherWords;
    for (std::size_t i = 0; i < 4 * 32; i += 2) (*otherWordsOffAtTheTop.grayBytes)[i + (i / 32) % 2] += 12;
    const FrameHash plain = pictureOf(texture);
    const FrameHash box = pictureOf([](int x, int y) { return x >= 10 && x < 14 && y >= 4 && y < 8 ? 240 : texture(x, y); });
    const FrameHash resampled = pictureOf([](int x, int y) { return texture(x, y) + ((x + y) % 2 == 0 ? 20 : -20); });
    struct Case {
        const char* name;
        const FrameHash& left;
        const FrameHash& right;
        std::array<int, 4> counts; // left brighter, right brighter, beyond noise, far from the noticeable ones
        bool eachWayInAPart;
    };
    const Case cases[] = {
        {"equal", words, words, {0, 0, 0, 0}, false},
        {"other words on one line", words, otherWords, {10, 6, 16, 0}, true},
        {"other words on one line, the top rows 12 levels off at every other pixel", words, otherWordsOffAtTheTop,
         {10, 6, 80, 64}, false},
        {"a box over one frame", box, plain, {16, 0, 16, 0}, false},
        {"other words in the caption band", line(27, [](int x) { return x % 4 != 0; }), line(27, [](int x) { return x % 3 != 0; }),
         {0, 0, 0, 0}, false},
        // Differing in every row, as words low in the picture do there: the rows from the 21st count
        // nowhere.
        {"fine detail resampled", plain, resampled, {320, 320, 640, 0}, false},
    };
    for (const auto& c : cases) {
        const auto difference = frames::noticeableDifference(c.left, c.right);
        EXPECT_EQ((std::array{difference.leftBrighter, difference.rightBrighter, difference.beyondNoise, difference.farFromThem}), c.counts)
            << c.name;
        EXPECT_EQ(difference.eachWayInAPart(), c.eachWayInAPart) << c.name;
    }
}

// A strip of black bar along one edge of one frame: the other frame's picture blended with black,
// all along the outermost row or column, whichever frame keeps it. A dark figure at the edge, a strip
// along part of the edge only, or a column darker by a little are no bar.
TEST(FrameComparisonForeground, BarStripOnlyWhereAWholeEdgeIsBlendedWithBlack) {
    const FrameHash plain = pictureOf(texture);
    const auto blendedAt = [](const std::function<bool(int x, int y)>& strip, int percentKept) {
        return pictureOf([=](int x, int y) { return strip(x, y) ? texture(x, y) * percentKept / 100 : texture(x, y); });
    };
    struct Case {
        const char* name;
        FrameHash other;
        bool strip;
    };
    const Case cases[] = {
        {"left column, 40 % of the picture kept", blendedAt([](int x, int) { return x == 0; }, 40), true},
        {"right column", blendedAt([](int x, int) { return x == 31; }, 30), true},
        {"top row", blendedAt([](int, int y) { return y == 0; }, 40), true},
        {"bottom row, all black", blendedAt([](int, int y) { return y == 31; }, 0), true},
        {"second column only", blendedAt([](int x, int) { return x == 1; }, 40), false},
        {"left column, half its length", blendedAt([](int x, int y) { return x == 0 && y < 16; }, 40), false},
        {"left column, 80 % kept", blendedAt([](int x, int) { return x == 0; }, 80), false},
        {"a dark figure at the left edge", pictureOf([](int x, int y) { return x < 3 && y >= 10 && y < 20 ? 10 : texture(x, y); }),
         false},
        {"equal", pictureOf(texture), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frames::barStripOnOneSide(plain, c.other), c.strip) << c.name;
        EXPECT_EQ(frames::barStripOnOneSide(c.other, plain), c.strip) << c.name << ", sides swapped";
    }
}

// Lines of words low in the picture, other words in each frame (two subtitled copies), differ only
// along the caption band, also beside a stray difference above it; a small figure low in the
// picture, words higher up, or a line low in the picture with a figure of each frame's own above it
// do not. Only another shot differs plainly all over: a picture garbled below its top third, or
// words over it, leave part of it alike.
TEST(FrameComparisonForeground, CaptionBandAndOtherPicturesAllOver) {
    const auto wordsAt = [](int row, int shift) {
        return [=](int x, int y) {
            const bool letter = x >= 4 && x < 28 && (x + shift) % 5 != 0;
            return letter && (y == row || y == row + 1) ? 240 : texture(x, y);
        };
    };
    const FrameHash spanish = pictureOf(wordsAt(27, 0));
    const FrameHash english = pictureOf(wordsAt(27, 2));
    const FrameHash strayAbove = pictureOf([&](int x, int y) { return x == 5 && y == 5 ? 20 : wordsAt(27, 2)(x, y); });
    // A dark figure of each frame's own above the words, at `left`.
    const auto figureAbove = [&](int left, int shift) {
        return pictureOf([=](int x, int y) { return x >= left && x < left + 3 && y >= 8 && y < 11 ? 20 : wordsAt(27, shift)(x, y); });
    };
    const FrameHash spanishWithFigure = figureAbove(20, 0);
    const FrameHash englishWithFigure = figureAbove(10, 2);
    const FrameHash figureLow = pictureOf([](int x, int y) { return x >= 14 && x < 16 && y >= 26 && y < 29 ? 240 : texture(x, y); });
    const FrameHash figureLowElsewhere =
        pictureOf([](int x, int y) { return x >= 20 && x < 22 && y >= 26 && y < 29 ? 240 : texture(x, y); });
    const FrameHash wordsHigh = pictureOf(wordsAt(12, 0));
    const FrameHash otherWordsHigh = pictureOf(wordsAt(12, 2));
    const FrameHash plain = pictureOf(texture);
    const FrameHash otherShot = pictureOf([](int x, int y) { return (x / 4 + y / 4) % 2 == 0 ? 20 : 230; });
    const FrameHash garbled = pictureOf([](int x, int y) { return y < 11 ? texture(x, y) : 255 - 2 * texture(x, y) + 60; });
    struct Case {
        const char* name;
        const FrameHash& left;
        const FrameHash& right;
        bool captionBand;
        bool allOver;
    };
    const Case cases[] = {
        {"other words low in the picture", spanish, english, true, false},
        {"words low in the picture, one side", plain, english, true, false},
        {"other words low, a stray pixel above", spanish, strayAbove, true, false},
        {"other words low, a figure of each above", spanishWithFigure, englishWithFigure, false, false},
        {"a small figure low in each", figureLow, figureLowElsewhere, false, false},
        {"other words higher up", wordsHigh, otherWordsHigh, false, false},
        {"equal", plain, plain, false, false},
        {"another shot", plain, otherShot, false, true},
        {"garbled below the top third", plain, garbled, false, false},
        {"another shot against words", spanish, otherShot, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frames::differsOnlyAlongTheCaptionBand(c.left, c.right), c.captionBand) << c.name;
        EXPECT_EQ(frames::differsOnlyAlongTheCaptionBand(c.right, c.left), c.captionBand) << c.name << ", sides swapped";
        EXPECT_EQ(frames::otherPicturesAllOver(c.left, c.right), c.allOver) << c.name;
        EXPECT_EQ(frames::otherPicturesAllOver(c.right, c.left), c.allOver) << c.name << ", sides swapped";
    }
}

// Two frames and the pixels a count finds on each side.
struct CountsCase {
    const char* name;
    FrameHash left;
    FrameHash right;
    int leftCount;
    int rightCount;
};

// A small figure counts where one frame shows it and the other shows its still picture all around:
// a pixel or two is enough, but a figure beside the other's (a sample later), a faint one, or one
// over a picture that moves everywhere is not a figure of its own.
TEST(FrameComparisonFigures, CountOnlyWhereTheOtherFrameShowsItsStillPictureAllAround) {
    frames::GrayPicture still;
    still.fill(100);
    // The still picture with `level` at the pixels given as (x, y).
    const auto frame = [](const std::vector<std::pair<int, int>>& pixels, int level) {
        FrameHash picture = test::grayFrame(0, 100);
        for (const auto& [x, y] : pixels) (*picture.grayBytes)[static_cast<std::size_t>(y * 32 + x)] = static_cast<std::uint8_t>(level);
        return picture;
    };
    // `picture` with `level` at the eight pixels around (x, y).
    const auto around = [](FrameHash picture, int x, int y, int level) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx != 0 || dy != 0) (*picture.grayBytes)[static_cast<std::size_t>((y + dy) * 32 + x + dx)] = static_cast<std::uint8_t>(level);
            }
        }
        return picture;
    };
    FrameHash moving = test::grayFrame(0, 100);
    for (std::size_t i = 0; i < frames::grayImageSize; ++i) (*moving.grayBytes)[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 60 : 140);
    FrameHash movingWithFigure = moving;
    (*movingWithFigure.grayBytes)[5 * 32 + 5] = 250;
    FrameHash figureAndSubtitle = frame({{20, 20}}, 180);
    for (std::size_t i = 28 * 32 + 4; i < 28 * 32 + 28; ++i) (*figureAndSubtitle.grayBytes)[i] = 240;
    const std::vector<CountsCase> cases{
        {"nothing shown", frame({}, 100), frame({}, 100), 0, 0},
        {"one figure in one place on both", frame({{5, 5}}, 180), frame({{5, 5}}, 175), 0, 0},
        {"a bright pixel in another place on each", frame({{5, 5}}, 180), frame({{20, 20}}, 180), 1, 1},
        {"a dark pixel in another place on each", frame({{5, 5}}, 40), frame({{20, 20}}, 40), 1, 1},
        {"a figure of two pixels against one", frame({{5, 5}, {5, 6}}, 180), frame({{20, 20}}, 180), 2, 1},
        {"in opposite corners", frame({{0, 0}}, 180), frame({{31, 31}}, 180), 1, 1},
        {"at the ends of two rows", frame({{31, 5}}, 180), frame({{0, 6}}, 180), 1, 1},
        {"a figure on the left only", frame({{5, 5}}, 180), frame({}, 100), 1, 0},
        {"the figures two pixels apart", frame({{5, 5}}, 180), frame({{7, 5}}, 180), 1, 1},
        {"the figures side by side (a sample later)", frame({{5, 5}}, 180), frame({{6, 5}}, 180), 0, 0},
        {"the figures one pixel apart diagonally", frame({{5, 5}}, 180), frame({{6, 6}}, 180), 0, 0},
        {"faint figures, 32 levels over", frame({{5, 5}}, 132), frame({{20, 20}}, 132), 0, 0},
        {"figures 33 levels over", frame({{5, 5}}, 133), frame({{20, 20}}, 133), 1, 1},
        {"the right 16 levels over around and under the left's figure", frame({{5, 5}}, 180),
         around(frame({{20, 20}}, 180), 5, 5, 116), 1, 1},
        {"the right 17 levels over beside the left's figure", frame({{5, 5}}, 180),
         around(frame({{20, 20}}, 180), 5, 5, 117), 0, 1},
        // Words across the caption band fill it and end in figures: only what lies above it counts.
        {"a subtitle and a figure on the right", frame({{5, 5}}, 180), figureAndSubtitle, 1, 1},
        {"a figure in the caption band on the left only", frame({{10, 28}}, 180), frame({}, 100), 1, 0},
        {"a figure over a picture that moves everywhere", movingWithFigure, moving, 0, 0},
    };
    for (const auto& c : cases) {
        const auto counted = frames::figuresOverStill(c.left, still, c.right, still);
        EXPECT_EQ(counted.leftOnly, c.leftCount) << c.name;
        EXPECT_EQ(counted.rightOnly, c.rightCount) << c.name;
        EXPECT_EQ(counted.bothWays(), c.leftCount > 0 && c.rightCount > 0) << c.name;
    }
}

// A 100-level picture with `size`×`size` boxes of `level` at the given (x, y) corners.
FrameHash boxesOverGray(const std::vector<std::pair<int, int>>& corners, int size, std::uint8_t level) {
    FrameHash frame = test::grayFrame(0, 100);
    for (const auto& [left, top] : corners) {
        for (int y = top; y < top + size; ++y)
            for (int x = left; x < left + size; ++x) (*frame.grayBytes)[static_cast<std::size_t>(y * 32 + x)] = level;
    }
    return frame;
}

// What two frames show of their own beyond a shift of a pixel: a figure that moved by a pixel, as
// between frames of one video a fraction of a frame's time apart, counts nowhere; one that moved
// further, or shows on one side only, counts by its pixels away from the other's.
TEST(FrameComparisonForeground, BeyondAShiftOnlyWhatMovedFurtherThanAPixel) {
    const auto boxes = [](std::vector<std::pair<int, int>> corners, int size = 3, std::uint8_t level = 230) {
        return boxesOverGray(corners, size, level);
    };
    struct Case {
        const char* name;
        FrameHash left;
        FrameHash right;
        int leftBrighter;
        int rightBrighter;
        bool eachWay;
    };
    const std::vector<Case> cases{
        {"a box a pixel to the right", boxes({{10, 10}}), boxes({{11, 10}}), 0, 0, false},
        {"a box a pixel down and to the left", boxes({{10, 10}}), boxes({{9, 11}}), 0, 0, false},
        {"a dark box a pixel up", boxes({{10, 10}}, 3, 10), boxes({{10, 9}}, 3, 10), 0, 0, false},
        {"a box three pixels to the right", boxes({{10, 10}}), boxes({{13, 10}}), 6, 6, true},
        {"a box on the left only", boxes({{10, 10}}), boxes({}), 9, 0, false},
        {"a dark box in two places", boxes({{2, 2}}, 3, 10), boxes({{20, 20}}, 3, 10), 9, 9, true},
        {"a 3-pixel box two pixels on", boxes({{10, 10}}), boxes({{12, 12}}), 6, 6, true},
        {"a 2×2 box and a stray pixel elsewhere", boxes({{2, 2}}, 2), boxes({{20, 20}}, 1), 4, 1, false},
    };
    for (const auto& c : cases) {
        const auto difference = frames::foregroundDifferenceBeyondAShift(c.left, c.right);
        EXPECT_EQ(difference.leftBrighter, c.leftBrighter) << c.name;
        EXPECT_EQ(difference.rightBrighter, c.rightBrighter) << c.name;
        EXPECT_EQ(difference.eachWay(), c.eachWay) << c.name;
    }
}

// A global change of tone is undone by the curve made from the two sides' levels: a copy whose
// levels went through a monotone curve (contrast with gamma, a washed-out capture) is brought back
// to within a level or two of the original. Pictures of one tone, and pictures that differ only by
// a small figure over one background, get no curve.
TEST(FrameComparisonTone, ACurveUndoesAGlobalChangeOfToneAndNothingElse) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(20, 235);
    std::vector<FrameHash> originals;
    for (int f = 0; f < 8; ++f) {
        FrameHash frame = test::grayFrame(f / 10.0, 0);
        for (auto& byte : *frame.grayBytes) byte = static_cast<std::uint8_t>(level(random));
        originals.push_back(std::move(frame));
    }
    const auto changed = [&](const std::function<double(double)>& curve) {
        std::vector<FrameHash> copies = originals;
        for (auto& frame : copies) {
            for (auto& byte : *frame.grayBytes) byte = static_cast<std::uint8_t>(std::clamp(std::lround(curve(byte)), 0L, 255L));
        }
        return copies;
    };
    const struct {
        const char* name;
        std::function<double(double)> curve;
    } tones[] = {
        {"contrast 1.15 with gamma 0.9", [](double v) { return 255 * std::pow(std::clamp((v - 128) * 1.15 + 128, 0.0, 255.0) / 255, 1 / 0.9); }},
        {"washed out", [](double v) { return (v - 128) * 0.7 + 128 + 25; }},
    };
    for (const auto& tone : tones) {
        const auto copies = changed(tone.curve);
        const auto curve = frames::toneCurve(pointers(originals), pointers(copies));
        ASSERT_TRUE(curve.has_value()) << tone.name;
        int worst = 0;
        for (std::size_t f = 0; f < copies.size(); ++f) {
            const FrameHash toned = frames::withToneCurve(copies[f], *curve);
            for (std::size_t i = 0; i < frames::grayImageSize; ++i)
                worst = std::max(worst, std::abs(int{(*toned.grayBytes)[i]} - int{(*originals[f].grayBytes)[i]}));
        }
        EXPECT_LE(worst, 2) << tone.name;
    }
    EXPECT_FALSE(frames::toneCurve(pointers(originals), pointers(originals)).has_value());
    std::vector<FrameHash> withFigure = originals;
    for (auto& frame : withFigure) {
        for (int y = 10; y < 13; ++y)
            for (int x = 10; x < 13; ++x) (*frame.grayBytes)[static_cast<std::size_t>(y * 32 + x)] = 5;
    }
    EXPECT_FALSE(frames::toneCurve(pointers(originals), pointers(withFigure)).has_value());
}

// Two pictures of one fade a step apart differ by one factor all over, which the fade-levelled
// similarity undoes whichever frame is the darker; a factor beyond a fade step, another picture of
// the darker brightness, a fade step that also shows something of its own, or two nearly plain
// pictures of other levels are not made a strong pair.
TEST(FrameComparisonFade, AStepOfAFadeIsUndoneAndNothingElse) {
    const FrameHash page = pictureOf(texture);
    const auto scaled = [](const std::function<int(int, int)>& level, double factor) {
        return pictureOf([=](int x, int y) { return static_cast<int>(std::lround(level(x, y) * factor)); });
    };
    const auto withBox = [](int x, int y) { return x >= 8 && x < 16 && y >= 8 && y < 16 ? 250 : texture(x, y); };
    const struct {
        const char* name;
        FrameHash darker;
        bool strong;
    } cases[] = {
        {"a fade step to 80 %", scaled(texture, 0.8), true},
        {"a fade step to 55 %", scaled(texture, 0.55), true},
        {"darker than a fade step (40 %)", scaled(texture, 0.4), false},
        {"another picture as dark as a step to 80 %",
         pictureOf([](int x, int y) { return static_cast<int>(std::lround(0.8 * texture(31 - y, x))); }), false},
        {"a fade step to 80 % showing a box of its own", scaled(withBox, 0.8), false},
    };
    for (const auto& c : cases) {
        EXPECT_LT(frames::frameSimilarity(page, c.darker), frames::strongFrameSimilarity) << c.name;
        for (const bool darkerFirst : {true, false}) {
            const FrameHash& left = darkerFirst ? c.darker : page;
            const FrameHash& right = darkerFirst ? page : c.darker;
            EXPECT_EQ(frames::fadeLevelledSimilarity(left, right) >= frames::strongFrameSimilarity, c.strong)
                << c.name << (darkerFirst ? ", darker first" : ", darker second");
            EXPECT_GE(frames::fadeLevelledSimilarity(left, right), frames::frameSimilarity(left, right)) << c.name;
        }
    }
    // Pictures of nearly one level all over are other levels, not one fade.
    const FrameHash light = pictureOf([](int x, int y) { return 130 + (x + y) % 3; });
    const FrameHash dark = pictureOf([](int x, int y) { return 100 + (x + y) % 3; });
    EXPECT_EQ(frames::fadeLevelledSimilarity(light, dark), frames::frameSimilarity(light, dark));
}

// A copy at a lower frame rate holds, at a sample's moment, a picture of up to a frame earlier, in
// which what moves lies a pixel or so from where the other video shows it. Frames decoded a held
// frame apart are compared beyond a shift of a pixel, whichever comes first; frames of one moment, or
// further apart than a held frame, and what moved further or what one picture shows of its own, are
// not made a strong pair.
TEST(FrameComparisonHeld, APictureHeldAFrameIsComparedBeyondAShiftOfAPixel) {
    // Upright stripes 8 pixels wide, moved `by` pixels to the left.
    const auto stripes = [](int x) { return (x / 8) % 2 == 0 ? 60 : 180; };
    const auto shifted = [&](int by, bool withBox) {
        return pictureOf([=](int x, int y) {
            return withBox && x >= 10 && x < 22 && y >= 10 && y < 22 ? 250 : stripes(x + by);
        });
    };
    const FrameHash page = shifted(0, false);
    const struct {
        const char* name;
        FrameHash other;
        double gap; // seconds between the two frames' decoded times
        bool strong;
    } cases[] = {
        {"a pixel on, held a frame of 24 fps", shifted(1, false), 0.042, true},
        {"a pixel on, held a frame of 12 fps", shifted(1, false), 0.083, true},
        {"a pixel on, at one moment", shifted(1, false), 0.002, false},
        {"a pixel on, further apart than a held frame", shifted(1, false), 0.25, false},
        {"three pixels on, held a frame", shifted(3, false), 0.042, false},
        {"a pixel on with a box of its own, held a frame", shifted(1, true), 0.042, false},
    };
    for (const auto& c : cases) {
        EXPECT_LT(frames::frameSimilarity(page, c.other), frames::strongFrameSimilarity) << c.name;
        for (const bool pageFirst : {true, false}) {
            FrameHash left = pageFirst ? page : c.other;
            FrameHash right = pageFirst ? c.other : page;
            left.time = 1.0;
            right.time = 1.0 + c.gap;
            EXPECT_EQ(frames::heldFrameSimilarity(left, right) >= frames::strongFrameSimilarity, c.strong)
                << c.name << (pageFirst ? ", page first" : ", page second");
            EXPECT_GE(frames::heldFrameSimilarity(left, right), frames::frameSimilarity(left, right)) << c.name;
        }
    }
}

// A tone map from HDR brightens some colours more than others, and moves the colours too: a copy
// whose orange half went through one curve and whose blue half through another, with its chroma
// shifted, is brought back to the original, gray and colour, by a curve for each colour and one
// shift. A small thing of another colour in a copy of a green picture through one curve (a patch of
// 2×2 cells, lilac where the original is yellow) still shows as another colour.
TEST(FrameComparisonTone, EachColourGetsACurveOfItsOwnAndAThingOfAnotherColourStaysOne) {
    constexpr std::size_t cells = frames::colourImageSide * frames::colourImageSide;
    using Chroma = std::array<std::uint8_t, 2>;
    struct Scene {
        const char* name;
        Chroma leftHalf, rightHalf;    // the original's colours
        double leftGamma, rightGamma;  // the copy's curve under each
        std::optional<std::pair<Chroma, Chroma>> patch; // the patch's colour in the original and the copy
    };
    const Scene scenes[] = {
        {"orange and blue, each through another curve", {90, 170}, {170, 100}, 0.6, 0.85, std::nullopt},
        {"green with a patch yellow in one and lilac in the other", {100, 100}, {100, 100}, 0.8, 0.8,
         std::pair{Chroma{40, 150}, Chroma{172, 150}}},
    };
    for (const auto& scene : scenes) {
        const auto inPatch = [&](std::size_t cell) {
            return scene.patch && cell % frames::colourImageSide < 2 && cell / frames::colourImageSide < 2;
        };
        const auto leftHalf = [](std::size_t cell) { return cell % frames::colourImageSide < 8; };
        const auto colour = [&](std::size_t cell) {
            return inPatch(cell) ? scene.patch->first : leftHalf(cell) ? scene.leftHalf : scene.rightHalf;
        };
        // The copy's chroma shifted by +12 and -10, its patch recoloured.
        const auto [originals, copies] = toneChangedFrames(
            9,
            [&](std::uint8_t value, std::size_t cell) {
                return static_cast<std::uint8_t>(std::lround(255 * std::pow(value / 255.0, leftHalf(cell) ? scene.leftGamma : scene.rightGamma)));
            },
            colour,
            [&](std::size_t cell) {
                const Chroma original = colour(cell);
                return inPatch(cell) ? scene.patch->second
                                     : Chroma{static_cast<std::uint8_t>(original[0] + 12), static_cast<std::uint8_t>(original[1] - 10)};
            });
        const auto curve = frames::toneCurve(pointers(originals), pointers(copies));
        ASSERT_TRUE(curve.has_value()) << scene.name;
        // The patch departs from a still scene of neutral colour in both videos.
        frames::StillScene neutralStill;
        neutralStill.colour.fill(128);
        int worstGray = 0;
        int worstColour = 0;
        int recoloured = 0;
        for (std::size_t f = 0; f < copies.size(); ++f) {
            const FrameHash toned = frames::withToneCurve(copies[f], *curve);
            for (std::size_t i = 0; i < frames::grayImageSize; ++i)
                worstGray = std::max(worstGray, std::abs(int{(*toned.grayBytes)[i]} - int{(*originals[f].grayBytes)[i]}));
            for (std::size_t i = 0; i < frames::colourImageSize; ++i) {
                if (inPatch(i % cells)) continue;
                worstColour = std::max(worstColour, std::abs(int{(*toned.colourBytes)[i]} - int{(*originals[f].colourBytes)[i]}));
            }
            recoloured += frames::recolouredCells(originals[f], neutralStill, toned, neutralStill).ofOneBrightness;
        }
        EXPECT_LE(worstGray, 2) << scene.name;
        EXPECT_EQ(worstColour, 0) << scene.name;
        EXPECT_EQ(recoloured, scene.patch ? 4 * 8 : 0) << scene.name;
    }
}

// A change of tone moves colours alike by a modest factor of saturation and a small shift; a copy
// whose levels went through a gamma but whose colours moved by more (another gradient of one shape)
// gets no curve. Each copy's chroma is the original's distance from neutral times `saturation`, plus
// `shift`, over a picture whose colours run from cell to cell across the hue circle.
TEST(FrameComparisonTone, ColoursMovedFurtherThanAChangeOfToneMovesThemGetNoCurve) {
    constexpr std::size_t cells = frames::colourImageSide * frames::colourImageSide;
    const struct {
        const char* name;
        double saturation;
        int blueShift, redShift;
        bool curve;
    } cases[] = {
        {"the colours as they are", 1.0, 0, 0, true},
        {"warmer: blue down and red up by 12", 0.85, -12, 12, true},
        {"less saturated, as a tone map from HDR", 0.6, -4, 6, true},
        {"more saturated", 1.6, 0, 0, true},
        {"shifted by 40 in all", 1.0, -20, 20, false},
        {"the hues turned round", -1.0, 0, 0, false},
        {"nearly gray", 0.3, 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto chroma = [](std::size_t cell) {
            const double turn = 2 * std::numbers::pi * static_cast<double>(cell) / cells;
            return std::array<double, 2>{36 * std::cos(turn), 36 * std::sin(turn)};
        };
        const auto [originals, copies] = toneChangedFrames(
            5, [](std::uint8_t value, std::size_t) { return static_cast<std::uint8_t>(std::lround(255 * std::pow(value / 255.0, 0.7))); },
            [&](std::size_t cell) {
                const auto [blue, red] = chroma(cell);
                return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(std::lround(128 + blue)),
                                                   static_cast<std::uint8_t>(std::lround(128 + red))};
            },
            [&](std::size_t cell) {
                const auto [blue, red] = chroma(cell);
                return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(std::lround(128 + c.saturation * blue + c.blueShift)),
                                                   static_cast<std::uint8_t>(std::lround(128 + c.saturation * red + c.redShift))};
            });
        // The copy is the right side, the original the left: the saturation is seen from the copy.
        EXPECT_EQ(frames::toneCurve(pointers(originals), pointers(copies)).has_value(), c.curve) << c.name;
    }
}

// Where two frames show one thing in other colours: a cell counts when its chroma differs by 64 or
// more in all and each frame departs there from its still scene (a gray pixel under the cell by more
// than 8, or its chroma by 32 or more in all); as of one brightness where none of the gray pixels
// under it and the eight cells around differs by more than 8, as lighter or darker where those that
// do all differ one way, by 48 at most. Both videos' still scene here is a gray level of 150 in
// neutral colour. What a copy's conversion shifts all over, letters or a blurred edge (gray both
// ways), words in the caption band that only make a colour paler, and a thing in one frame where
// the other shows its still scene (a damaged block, a logo) count nowhere.
TEST(FrameComparisonColour, RecolouredCellsShowOneThingInOtherColours) {
    using Edit = std::function<void(std::vector<std::uint8_t>& gray, std::vector<std::uint8_t>& colour)>;
    // A frame of gray level 150 and neutral colour, with `edit` applied to its bytes.
    const auto frame = [](const Edit& edit) {
        FrameHash made = test::grayFrame(0, 150);
        std::vector<std::uint8_t> colour(frames::colourImageSize, 128);
        edit(*made.grayBytes, colour);
        made.colourBytes = std::move(colour);
        return made;
    };
    frames::StillScene still;
    still.gray.fill(150);
    still.colour.fill(128);
    const auto cellAt = [](int x, int y) { return static_cast<std::size_t>(y * 16 + x); };
    const auto grayAt = [](int x, int y) { return static_cast<std::size_t>(y * 32 + x); };
    const auto redOf = [](std::size_t cell) { return cell + frames::colourImageSide * frames::colourImageSide; };
    const FrameHash neutral = frame([](auto&, auto&) {});
    // A thing of chroma (blue, red) and gray level `level` filling the cell at (5, 7), over the gray
    // pixels (10...11, 14...15), with one more gray pixel at `(x, y)` set to `other` (none at -1).
    const auto thing = [&](std::uint8_t blue, std::uint8_t red, std::uint8_t level, int x = -1, int y = -1, std::uint8_t other = 0) {
        return frame([=](auto& gray, auto& colour) {
            colour[cellAt(5, 7)] = blue;
            colour[redOf(cellAt(5, 7))] = red;
            for (int py = 14; py < 16; ++py)
                for (int px = 10; px < 12; ++px) gray[grayAt(px, py)] = level;
            if (x >= 0) gray[grayAt(x, y)] = other;
        });
    };
    const FrameHash yellow = thing(14, 165, 150);
    // Three cells of chroma (blue, red) at (4...6, `row`), their gray as the still scene's.
    const auto colouredRow = [&](int row, std::uint8_t blue, std::uint8_t red) {
        return frame([=](auto&, auto& colour) {
            for (int x = 4; x < 7; ++x) {
                colour[cellAt(x, row)] = blue;
                colour[redOf(cellAt(x, row))] = red;
            }
        });
    };
    struct Case {
        const char* name;
        FrameHash left;
        FrameHash right;
        int ofOneBrightness;
        int lighterOrDarker;
    };
    const std::vector<Case> cases{
        {"the same yellow thing", yellow, yellow, 0, 0},
        {"a yellow thing against a lilac one as bright", yellow, thing(158, 166, 150), 1, 0},
        {"a yellow thing against a lilac one 15 darker", yellow, thing(156, 163, 135), 0, 1},
        {"a yellow thing against a lilac one 46 lighter", yellow, thing(150, 155, 196), 0, 1},
        {"a yellow thing against a lilac one 49 darker", yellow, thing(156, 163, 101), 0, 0},
        {"a yellow thing against a sky-blue one 13 darker, its colour near the still scene's", yellow,
         thing(140, 118, 137), 0, 1},
        {"a yellow thing against the still scene", yellow, neutral, 0, 0},
        {"a yellow thing against the still scene in colour, 8 darker", yellow, thing(140, 118, 142), 0, 0},
        {"a yellow block 90 darker against the still scene", thing(14, 165, 60), neutral, 0, 0},
        {"chroma 63 apart in all, each 32 or more from the still scene's", thing(168, 104, 150), thing(112, 111, 150), 0, 0},
        {"chroma 64 apart in all, each 32 or more from the still scene's", thing(168, 104, 150), thing(112, 112, 150), 1, 0},
        {"the whole picture shifted in colour by 30", frame([&](auto&, auto& colour) {
             for (auto& byte : colour) byte = static_cast<std::uint8_t>(byte + 15);
         }), neutral, 0, 0},
        {"a lilac thing 15 darker with a gray pixel of the cell to the right 9 lighter", yellow,
         thing(156, 163, 135, 12, 14, 159), 0, 0},
        {"a lilac thing 15 darker with a gray pixel of the cell below and to the left 9 lighter", yellow,
         thing(156, 163, 135, 9, 16, 159), 0, 0},
        {"a lilac thing 15 darker with a gray pixel of the cell to the right 40 darker", yellow,
         thing(156, 163, 135, 12, 14, 110), 0, 1},
        {"a lilac thing 15 darker with a gray pixel two cells to the right 100 lighter", yellow,
         thing(156, 163, 135, 14, 14, 250), 0, 1},
        {"a lilac thing as bright with a gray pixel under it 9 darker", yellow, thing(158, 166, 150, 11, 15, 141), 0, 1},
        {"white letters with a black outline over yellow cells", frame([&](auto&, auto& colour) {
             for (int x = 4; x < 8; ++x) colour[cellAt(x, 7)] = 14;
         }), frame([&](auto& gray, auto& colour) {
             for (int x = 4; x < 8; ++x) colour[cellAt(x, 7)] = 120;
             for (int x = 8; x < 16; ++x) gray[grayAt(x, 14)] = 235;
             for (int x = 8; x < 16; ++x) gray[grayAt(x, 15)] = 20;
         }), 0, 0},
        {"burned-in words keeping the gray, over orange cells of the caption band, paler", colouredRow(13, 60, 40),
         colouredRow(13, 100, 90), 0, 0},
        {"burned-in words keeping the gray, over orange cells of the caption band, nearly gray", colouredRow(13, 61, 43),
         colouredRow(13, 105, 142), 0, 0},
        {"the orange and the paler cells above the caption band", colouredRow(11, 60, 40), colouredRow(11, 100, 90), 3, 0},
        {"three cells of other colours", frame([&](auto&, auto& colour) {
             for (int x = 0; x < 3; ++x) colour[cellAt(x, 15)] = 20;
         }), frame([&](auto&, auto& colour) {
             for (int x = 0; x < 3; ++x) colour[cellAt(x, 15)] = 200;
         }), 3, 0},
    };
    for (const auto& c : cases) {
        for (const auto& [left, right] : {std::pair{&c.left, &c.right}, std::pair{&c.right, &c.left}}) {
            const auto cells = frames::recolouredCells(*left, still, *right, still);
            EXPECT_EQ(cells.ofOneBrightness, c.ofOneBrightness) << c.name << (left == &c.left ? "" : ", the other way");
            EXPECT_EQ(cells.lighterOrDarker, c.lighterOrDarker) << c.name << (left == &c.left ? "" : ", the other way");
        }
    }

    FrameHash withoutColour = yellow;
    withoutColour.colourBytes.reset();
    FrameHash shortColour = yellow;
    shortColour.colourBytes->pop_back();
    EXPECT_TRUE(frames::hasColourImage(yellow));
    EXPECT_FALSE(frames::hasColourImage(withoutColour));
    EXPECT_FALSE(frames::hasColourImage(shortColour));
}

// A thing moving over one still scene, summed over where it departs from the scene: a copy moves its
// levels about (blur) but keeps their sum, and shows what it adds (words) in one frame alone; another
// video shows the thing darker, lighter or of another colour. Over a scene that moves all over, two
// scenes apart, or frames that differ elsewhere too, nothing is judged.
TEST(FrameComparisonColour, AThingLooksOtherwiseByWhatItsDeparturesSumTo) {
    const auto grayAt = [](int x, int y) { return static_cast<std::size_t>(y * 32 + x); };
    const auto cellAt = [](int x, int y) { return static_cast<std::size_t>(y * 16 + x); };
    constexpr std::size_t cells = frames::colourImageSide * frames::colourImageSide;
    // The scene: a texture under one colour (blue 100, red 110).
    frames::StillScene still;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) still.gray[grayAt(x, y)] = static_cast<std::uint8_t>(texture(x, y));
    for (std::size_t cell = 0; cell < cells; ++cell) {
        still.colour[cell] = 100;
        still.colour[cells + cell] = 110;
    }
    // The scene with `gray(x, y, level)` for its levels and the cell at (5, 7) of chroma (blue, red).
    const auto frame = [&](const std::function<int(int, int, int)>& gray, std::uint8_t blue = 100, std::uint8_t red = 110) {
        FrameHash made = pictureOf([&](int x, int y) { return gray(x, y, texture(x, y)); });
        std::vector<std::uint8_t> colour(still.colour.begin(), still.colour.end());
        colour[cellAt(5, 7)] = blue;
        colour[cells + cellAt(5, 7)] = red;
        made.colourBytes = std::move(colour);
        return made;
    };
    // A thing `rise` levels above the scene at the 2×2 pixels (10...11, 14...15), under the cell (5, 7).
    const auto thing = [&](int rise, std::uint8_t blue = 100, std::uint8_t red = 110) {
        return frame([=](int x, int y, int level) { return x / 2 == 5 && y / 2 == 7 ? level + rise : level; }, blue, red);
    };
    // The same thing's 320 levels spread over the 4×4 pixels around it, 20 at each: a blurred copy.
    const FrameHash blurred = frame([](int x, int y, int level) { return x >= 9 && x < 13 && y >= 13 && y < 17 ? level + 20 : level; });
    const FrameHash scene = frame([](int, int, int level) { return level; });
    const auto panned = [](const FrameHash& f) {
        FrameHash moved = f;
        for (std::size_t i = 0; i < 256; ++i) (*moved.grayBytes)[i] = static_cast<std::uint8_t>((*moved.grayBytes)[i] > 127 ? 20 : 235);
        return moved;
    };
    struct Case {
        const char* name;
        FrameHash left;
        FrameHash right;
        bool otherwise;
    };
    const std::vector<Case> cases{
        {"one thing", thing(80), thing(80), false},
        {"one thing, blurred in one", thing(80), blurred, false},
        {"one thing, 40 levels darker in one", thing(80), thing(40), true},
        {"one thing, 11 levels darker in one", thing(80), thing(69), false},
        {"one thing, as bright, of another colour", thing(80, 30, 160), thing(80, 160, 160), true},
        {"one thing, as bright, its colour 30 apart", thing(80, 30, 160), thing(80, 60, 160), false},
        {"a thing in one frame alone", thing(80), scene, false},
        {"one thing 40 levels darker in one, over a scene that moves all over", panned(thing(80)), panned(thing(40)), false},
        {"one thing 40 levels darker in one, which differs beyond noise elsewhere too", thing(80),
         frame([](int x, int y, int level) { return x / 2 == 5 && y / 2 == 7 ? level + 40 : x < 4 && y == 0 ? level + 9 : level; }), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frames::thingLooksOtherwise(c.left, still, c.right, still, 1.0), c.otherwise) << c.name;
        EXPECT_EQ(frames::thingLooksOtherwise(c.right, still, c.left, still, 1.0), c.otherwise) << c.name << ", the other way";
    }

    frames::StillScene lighter = still;
    for (auto& level : lighter.gray) level = static_cast<std::uint8_t>(level + 3);
    frames::StillScene warmer = still;
    for (std::size_t cell = 0; cell < cells; ++cell) {
        warmer.colour[cell] = 97;
        warmer.colour[cells + cell] = 113;
    }
    frames::StillScene nearlyOne = still;
    for (std::size_t i = 0; i < frames::grayImageSize; i += 2) nearlyOne.gray[i] = static_cast<std::uint8_t>(nearlyOne.gray[i] + 3);
    EXPECT_TRUE(frames::oneStillScene(still, still));
    EXPECT_TRUE(frames::oneStillScene(still, nearlyOne));
    EXPECT_FALSE(frames::oneStillScene(still, lighter));
    EXPECT_FALSE(frames::oneStillScene(warmer, still));
}

// Two frames with the still pictures of their videos, as the pixel comparisons take them.
struct PicturePair {
    std::string label;
    std::vector<std::uint8_t> left;
    frames::GrayPicture leftStill{};
    std::vector<std::uint8_t> right;
    frames::GrayPicture rightStill{};
};

constexpr int side = 32;

int levelAt(const std::vector<std::uint8_t>& picture, int x, int y) { return picture[static_cast<std::size_t>(y * side + x)]; }
int levelAt(const frames::GrayPicture& picture, int x, int y) { return picture[static_cast<std::size_t>(y * side + x)]; }

// The pixel comparisons worked out pixel by pixel from what they count, to hold the kernels to.
frames::ForegroundDifference plainForegroundDifference(const PicturePair& pair) {
    frames::ForegroundDifference counted;
    for (std::size_t i = 0; i < frames::grayImageSize; ++i) {
        const int difference = int{pair.left[i]} - int{pair.right[i]};
        if (difference > 48) ++counted.leftBrighter;
        if (difference < -48) ++counted.rightBrighter;
    }
    return counted;
}

// The first row of words low in the picture: where the pictures differ by more than 16 levels
// somewhere in 8 or more columns of the lowest 8 rows, the 25th row, or higher while the row above
// differs so over 8 or more columns, up to the 21st; rounded down to an even row. The picture's
// height where they show none.
int plainWordsTop(const PicturePair& pair) {
    int bandColumns = 0;
    for (int x = 0; x < side; ++x) {
        bool differs = false;
        for (int y = 24; y < side; ++y) differs = differs || std::abs(levelAt(pair.left, x, y) - levelAt(pair.right, x, y)) > 16;
        bandColumns += differs ? 1 : 0;
    }
    if (bandColumns < 8) return side;
    int top = 24;
    for (; top > 20; --top) {
        int columns = 0;
        for (int x = 0; x < side; ++x) columns += std::abs(levelAt(pair.left, x, top - 1) - levelAt(pair.right, x, top - 1)) > 16 ? 1 : 0;
        if (columns < 8) break;
    }
    return top - top % 2;
}

frames::FiguresOverStill plainFiguresOverStill(const PicturePair& pair) {
    // Whether `picture` lies within 16 levels of `still` at (x, y) and at every pixel around it.
    const auto stillAllAround = [](const std::vector<std::uint8_t>& picture, const frames::GrayPicture& still, int x, int y) {
        for (int row = y - 1; row <= y + 1; ++row) {
            for (int column = x - 1; column <= x + 1; ++column) {
                if (row < 0 || row >= side || column < 0 || column >= side) continue;
                if (std::abs(levelAt(picture, column, row) - levelAt(still, column, row)) > 16) return false;
            }
        }
        return true;
    };
    // Only the rows above words low in the picture count.
    const int rows = plainWordsTop(pair);
    frames::FiguresOverStill counted;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < side; ++x) {
            const int left = levelAt(pair.left, x, y);
            const int right = levelAt(pair.right, x, y);
            if (std::abs(left - right) <= 32) continue;
            if (std::abs(left - levelAt(pair.leftStill, x, y)) > 32 && stillAllAround(pair.right, pair.rightStill, x, y))
                ++counted.leftOnly;
            if (std::abs(right - levelAt(pair.rightStill, x, y)) > 32 && stillAllAround(pair.left, pair.leftStill, x, y))
                ++counted.rightOnly;
        }
    }
    return counted;
}

int plainOppositeDepartures(const PicturePair& pair) {
    int leftDeparting = 0;
    int rightDeparting = 0;
    int opposite = 0;
    for (std::size_t i = 0; i < frames::grayImageSize; ++i) {
        const int left = int{pair.left[i]} - int{pair.leftStill[i]};
        const int right = int{pair.right[i]} - int{pair.rightStill[i]};
        if (std::abs(left) > 32) ++leftDeparting;
        if (std::abs(right) > 32) ++rightDeparting;
        const bool oppositeWays = (left < -32 && right > 32) || (left > 32 && right < -32);
        // Only above words low in the picture.
        const bool aboveWords = static_cast<int>(i) < plainWordsTop(pair) * side;
        if (oppositeWays && aboveWords && std::abs(int{pair.left[i]} - int{pair.right[i]}) > 64) ++opposite;
    }
    return std::max(leftDeparting, rightDeparting) > 1024 / 8 ? 0 : opposite;
}

// Whether the departures of the first `count` pixels agree.
bool plainDeparturesAgree(const PicturePair& pair, std::size_t count) {
    std::int64_t difference = 0;
    // Per side whose departures choose the pixels: pixels, Σ l·r, Σ l², Σ r².
    std::array<std::array<std::int64_t, 4>, 2> sums{};
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t left = int{pair.left[i]} - int{pair.leftStill[i]};
        const std::int64_t right = int{pair.right[i]} - int{pair.rightStill[i]};
        const bool departs[2] = {std::abs(left) > 16, std::abs(right) > 16};
        if (departs[0] || departs[1]) difference += std::abs(left - right);
        for (std::size_t side = 0; side < 2; ++side) {
            if (!departs[side]) continue;
            sums[side][0] += 1;
            sums[side][1] += left * right;
            sums[side][2] += left * left;
            sums[side][3] += right * right;
        }
    }
    if (difference <= 64) return true;
    for (const auto& [pixels, product, leftSquares, rightSquares] : sums) {
        if (pixels == 0) continue;
        const double padding = static_cast<double>(pixels * 16);
        const double scale = std::sqrt((static_cast<double>(leftSquares) + padding) * (static_cast<double>(rightSquares) + padding));
        if (static_cast<double>(product) >= 0.5 * scale) return true;
    }
    return false;
}

// Over the whole picture; failing that, above words low in the picture.
bool plainMovingPartsAgree(const PicturePair& pair) {
    if (plainDeparturesAgree(pair, frames::grayImageSize)) return true;
    const int top = plainWordsTop(pair);
    return top < side && plainDeparturesAgree(pair, static_cast<std::size_t>(top * side));
}

// Pairs that reach every branch of the counts: unrelated pictures, equal ones, a block that differs,
// levels at 0 and 255, differences just on and just past each bound, figures at the picture's edges
// (the last pixel of a row lies next to the first of the following one in memory, not in the picture),
// and a few hundred pictures with moving blocks over noisy stills.
std::vector<PicturePair> comparedPairs() {
    std::mt19937 random(23);
    std::uniform_int_distribution<int> anyLevel(0, 255);
    const auto randomPicture = [&] {
        std::vector<std::uint8_t> picture(frames::grayImageSize);
        for (auto& level : picture) level = static_cast<std::uint8_t>(anyLevel(random));
        return picture;
    };
    const auto asStill = [](const std::vector<std::uint8_t>& picture) {
        frames::GrayPicture still{};
        std::copy(picture.begin(), picture.end(), still.begin());
        return still;
    };
    const auto filled = [](int level) { return std::vector<std::uint8_t>(frames::grayImageSize, static_cast<std::uint8_t>(level)); };
    // `picture` with `level` added (clamped) at the pixels of the block from (x, y), `width` × `height`.
    const auto withBlock = [](std::vector<std::uint8_t> picture, int x, int y, int width, int height, int level) {
        for (int row = y; row < y + height && row < side; ++row)
            for (int column = x; column < x + width && column < side; ++column) {
                auto& at = picture[static_cast<std::size_t>(row * side + column)];
                at = static_cast<std::uint8_t>(std::clamp(int{at} + level, 0, 255));
            }
        return picture;
    };
    std::vector<PicturePair> pairs;
    const auto random1 = randomPicture();
    pairs.push_back({"unrelated pictures", random1, asStill(randomPicture()), randomPicture(), asStill(randomPicture())});
    pairs.push_back({"equal pictures", random1, asStill(randomPicture()), random1, asStill(random1)});
    const auto gray = filled(120);
    pairs.push_back({"a block brighter in the left", withBlock(gray, 5, 7, 6, 4, 90), asStill(gray), gray, asStill(gray)});
    pairs.push_back({"a block darker in one and brighter in the other", withBlock(gray, 10, 10, 4, 4, -70), asStill(gray),
                     withBlock(gray, 10, 10, 4, 4, 70), asStill(gray)});
    std::vector<std::uint8_t> checkerboard(frames::grayImageSize);
    for (std::size_t i = 0; i < checkerboard.size(); ++i) checkerboard[i] = ((i / side + i % side) % 2) != 0 ? 255 : 0;
    std::vector<std::uint8_t> inverted(checkerboard);
    for (auto& level : inverted) level = static_cast<std::uint8_t>(255 - level);
    pairs.push_back({"levels at 0 and 255", checkerboard, asStill(filled(0)), inverted, asStill(filled(255))});
    pairs.push_back({"0 against 255 everywhere", filled(0), asStill(filled(255)), filled(255), asStill(filled(0))});
    // Differences of 16, 32, 48 and 64 levels, on each bound and one past it, a bound a row.
    std::vector<std::uint8_t> bounds = filled(100);
    for (int row = 0; row < 8; ++row) {
        const int level = 100 + (16 * (row / 2 + 1) + row % 2) * (row % 4 < 2 ? 1 : -1);
        bounds = withBlock(bounds, 3 * row, row, 3, 1, level - 100);
    }
    pairs.push_back({"differences on and past each bound", bounds, asStill(filled(100)), filled(100), asStill(filled(100))});
    pairs.push_back({"bounds against the other still", filled(100), asStill(filled(100)), bounds, asStill(bounds)});
    // Departing the opposite ways from stills 60 levels apart: at levels 20 apart, and at 100 apart.
    pairs.push_back({"opposite departures close together and far apart", withBlock(withBlock(filled(100), 0, 0, 8, 2, -40), 0, 8, 8, 2, -40),
                     asStill(filled(100)), withBlock(withBlock(filled(40), 0, 0, 8, 2, 40), 0, 8, 8, 2, 100), asStill(filled(40))});
    // One frame departing from its still at one pixel alone, by the most stray pixels add up to and by
    // a level more.
    for (const int departure : {64, 65})
        pairs.push_back({"one pixel departing by " + std::to_string(departure), withBlock(gray, 9, 9, 1, 1, departure), asStill(gray), gray, asStill(gray)});
    // A figure at the end of a row in the left and one at the start of the next row in the right.
    pairs.push_back({"figures at the ends of rows", withBlock(gray, 31, 4, 1, 1, 100), asStill(gray),
                     withBlock(gray, 0, 5, 1, 1, -100), asStill(gray)});
    pairs.push_back({"figures in the corners", withBlock(withBlock(gray, 0, 0, 1, 1, 100), 31, 31, 1, 1, 100), asStill(gray),
                     withBlock(withBlock(gray, 31, 0, 1, 1, -100), 0, 31, 1, 1, -100), asStill(gray)});
    std::uniform_int_distribution<int> position(0, side - 1);
    std::uniform_int_distribution<int> size(1, 8);
    std::uniform_int_distribution<int> change(-120, 120);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int n = 0; n < 300; ++n) {
        const auto scene = randomPicture();
        std::vector<std::uint8_t> noisy(scene);
        for (auto& level : noisy) level = static_cast<std::uint8_t>(std::clamp(int{level} + noise(random), 0, 255));
        auto left = withBlock(scene, position(random), position(random), size(random), size(random), change(random));
        auto right = withBlock(noisy, position(random), position(random), size(random), size(random), change(random));
        pairs.push_back({"moving blocks " + std::to_string(n), std::move(left), asStill(scene), std::move(right), asStill(noisy)});
    }
    return pairs;
}

// The counts over the pixels of two frames, and whether their moving parts agree, equal what is
// worked out pixel by pixel, for every pair.
TEST(FrameComparisonCounts, EqualThePixelByPixelCounts) {
    for (const auto& pair : comparedPairs()) {
        FrameHash left = test::grayFrame(0, 0);
        left.grayBytes = pair.left;
        FrameHash right = test::grayFrame(0, 0);
        right.grayBytes = pair.right;
        const auto difference = frames::foregroundDifference(left, right);
        const auto plainDifference = plainForegroundDifference(pair);
        EXPECT_EQ(difference.leftBrighter, plainDifference.leftBrighter) << pair.label;
        EXPECT_EQ(difference.rightBrighter, plainDifference.rightBrighter) << pair.label;
        const auto figures = frames::figuresOverStill(left, pair.leftStill, right, pair.rightStill);
        const auto plainFigures = plainFiguresOverStill(pair);
        EXPECT_EQ(figures.leftOnly, plainFigures.leftOnly) << pair.label;
        EXPECT_EQ(figures.rightOnly, plainFigures.rightOnly) << pair.label;
        EXPECT_EQ(frames::oppositeDepartures(left, pair.leftStill, right, pair.rightStill), plainOppositeDepartures(pair)) << pair.label;
        EXPECT_EQ(frames::movingPartsAgree(left, pair.leftStill, right, pair.rightStill), plainMovingPartsAgree(pair)) << pair.label;
    }
}

} // namespace
} // namespace veradon
