#include "core/matching/FrameComparison.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "core/media/VisualFingerprintExtractor.hpp"

namespace veradon::frames {

namespace {
// From here on a key is refused: position × 1,000,000 reaches 9e18, just below 2^63.
constexpr double largestPosition = 9.0e12;
constexpr double hashWidth = 64.0;
// The least mean departure from its mean level, as a share (1 / this) of that level, of a picture in
// which a fade step is found (showsAFadeStep).
constexpr double fadeContrastDivisor = 16.0;
// A pixel departs noticeably from its still picture beyond this many gray levels: well above the
// noise and compression error left in a 32×32 picture, well below an object that moves.
constexpr int departureLevel = 16;
// Departures that differ by no more than this in all are a few stray pixels, not a moving object.
constexpr int strayDifference = 4 * departureLevel;
// The level of noise a departure is padded with: about what noise and compression leave of a still
// picture in a 32×32 picture, far below the departure of something that moves.
constexpr std::int64_t noiseLevel = 4;
// Departures agree from this correlation on. Copies mostly reach 0.7 and more, even after heavy
// compression has washed out thin moving text; what differs in different videos lies elsewhere and
// correlates near 0, and only now and then reaches 0.5 where both show lines of text.
constexpr double agreeingCorrelation = 0.5;
// Frames whose levels differ by more than this at a pixel show different things there: three times
// the departure level, beyond what heavy compression or a resize leaves at an edge.
constexpr int plainDifference = 3 * departureLevel;
// The fewest pixels of 1024 (each 1/32 of the picture's width and height) that make something shown.
constexpr int fewestForegroundPixels = 3;
// A frame shows a figure at a pixel where it lies more than this many levels from its own still
// picture and from the other frame: twice the departure level. The other frame must show its
// still picture all around the pixel, which already rules out the edges and noise that the larger
// plainDifference is there to pass over.
constexpr int figureLevel = 2 * departureLevel;
// The width and height of a gray picture, in pixels.
constexpr int pictureSide = grayImageSide;
// A pixel departs plainly from its still picture beyond this many gray levels: twice the departure
// level.
constexpr int plainDeparture = 2 * departureLevel;
// A frame of which more pixels than this depart plainly from its still picture shows a scene that
// moves all over (a pan), against which no one thing stands out.
constexpr int mostDepartingPixels = static_cast<int>(grayImageSize / 8);
// The first row of the caption band, the lowest quarter of the picture, and the fewest columns a
// line of subtitles differs over there: a quarter of the picture's width.
constexpr int captionBandTop = pictureSide * 3 / 4;
constexpr int fewestCaptionColumns = pictureSide / 4;
// The highest row burned-in words may reach: the lowest three eighths of the picture.
constexpr int highestWordsRow = pictureSide * 5 / 8;
// Two frames show one picture in gray at a pixel around a colour cell when their levels there differ
// by at most this: half the departure level. A copy's burned-in letters change the gray pixels along
// their outlines by more, both ways (white letters, black outline); a copy at a quarter of the size
// blurs an edge both ways too.
constexpr int sameGrayLevel = departureLevel / 2;
// Colours of a cell differ plainly from this sum of the differences of its two chroma bytes on.
// Copies of one frame measured below 64 where their gray pictures agree (56 at one sample of a
// quarter-size copy of a fast pan, below 48 elsewhere); a yellow ball 16 pixels across in a 320×240
// picture against a lilac one, above 100 where it fills a cell.
constexpr int recolouredDistance = 64;
// A frame shows something of its own at a colour cell where the cell's chroma lies this far from its
// still colour picture (or a gray pixel under it lies beyond sameGrayLevel from its still picture):
// half the recoloured distance, beyond what compression leaves of a still picture's colours.
constexpr int thingChroma = recolouredDistance / 2;

// Two videos differ by a global change of tone when bringing the levels of one to those of the other
// moves them by at least this many levels on average: a quarter of the departure level, far above
// what compression or other figures over one background move them by.
constexpr std::int64_t toneChangeLevels = departureLevel / 4;
// The saturation a change of tone scales colours by lies between this and its inverse (a tone map
// from HDR measured 0.61, 60 % more saturation 0.49 seen from the other side), and it shifts the two
// chroma by at most this much together (a colour temperature of 4000 K measured 26 to 28, other
// changes of tone less): far below what tells colour gradients of one shape apart.
constexpr double leastToneSaturation = 0.45;
constexpr double mostToneChromaShift = 32;
// The fewest gray levels both sides' pictures must show, taken together, for their tones to be matched.
constexpr std::ptrdiff_t fewestToneLevels = 32;
// The largest distance (summed over a gray picture's pixels) of two pictures whose similarity is strong.
constexpr auto strongPairDistance = static_cast<std::int64_t>((1.0 - strongFrameSimilarity) * grayDistanceDivisor);

// How far apart two levels lie, and how far level `x` lies above level `y` (0 where it does not):
// bytes, as the levels are, so that loops over pixels handle many at once.
std::uint8_t levelDistance(std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(std::max(x, y) - std::min(x, y)); }
std::uint8_t levelRise(std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(std::max(x, y) - y); }

// The number of pixels i of a gray picture, of its first `pixels`, at which `holds(i)`. Counted 128
// pixels at a time in a one-byte count, so that the compiler counts many pixels side by side in
// byte-wide lanes: keep `holds` free of branches and calls.
template <class Holds>
int countPixels(const Holds& holds, std::size_t pixels = grayImageSize) {
    constexpr std::size_t countedTogether = 128;
    static_assert(grayImageSize % countedTogether == 0 && countedTogether <= 255);
    int total = 0;
    for (std::size_t start = 0; start < pixels; start += countedTogether) {
        const std::size_t together = std::min(countedTogether, pixels - start);
        std::uint8_t counted = 0;
        for (std::size_t i = 0; i < together; ++i) counted = static_cast<std::uint8_t>(counted + (holds(start + i) ? 1 : 0));
        total += counted;
    }
    return total;
}
} // namespace

std::optional<std::int64_t> positionKey(double position) {
    if (!std::isfinite(position) || std::fabs(position) >= largestPosition) return std::nullopt;
    return VisualFingerprintExtractor::positionKey(position);
}

std::vector<KeyedFrame> keyedUsefulFrames(const VisualFingerprint& fingerprint) {
    std::vector<KeyedFrame> keyed;
    keyed.reserve(fingerprint.frames.size());
    for (const auto& frame : fingerprint.frames) {
        if (!frame.isInformative()) continue;
        if (const auto key = positionKey(frame.position)) keyed.push_back({*key, &frame});
    }
    // Stable, so the frames of one key stay in list order. Fingerprints come in schedule order,
    // so there is mostly nothing to sort.
    const auto byKey = [](const KeyedFrame& a, const KeyedFrame& b) { return a.key < b.key; };
    if (!std::is_sorted(keyed.begin(), keyed.end(), byKey)) std::stable_sort(keyed.begin(), keyed.end(), byKey);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        if (kept > 0 && keyed[kept - 1].key == keyed[i].key) {
            if (keyed[i].frame->lumaVariance > keyed[kept - 1].frame->lumaVariance) keyed[kept - 1] = keyed[i];
        } else {
            keyed[kept++] = keyed[i];
        }
    }
    keyed.resize(kept);
    return keyed;
}

bool hasGrayImage(const FrameHash& frame) { return frame.grayBytes && frame.grayBytes->size() == grayImageSize; }

double frameSimilarity(const FrameHash& left, const FrameHash& right) {
    if (hasGrayImage(left) && hasGrayImage(right)) {
        const std::uint8_t* a = left.grayBytes->data();
        const std::uint8_t* b = right.grayBytes->data();
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < grayImageSize; ++i)
            sum += static_cast<std::uint32_t>(std::abs(int{a[i]} - int{b[i]}));
        return std::max(0.0, 1.0 - static_cast<double>(sum) / grayDistanceDivisor);
    }
    return 1.0 - static_cast<double>(std::popcount(left.hash ^ right.hash)) / hashWidth;
}

bool showsAFadeStep(const FrameHash& frame) {
    if (!hasGrayImage(frame)) return false;
    // A picture of one level all over, or nearly, is another level of its own, not a fade step: only
    // a picture whose levels depart from their mean by a sixteenth of it on average shows a fade.
    const std::uint8_t* levels = frame.grayBytes->data();
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < grayImageSize; ++i) sum += levels[i];
    const double mean = static_cast<double>(sum) / static_cast<double>(grayImageSize);
    double departures = 0;
    for (std::size_t i = 0; i < grayImageSize; ++i) departures += std::fabs(levels[i] - mean);
    return sum > 0 && departures >= static_cast<double>(sum) / fadeContrastDivisor;
}

double fadeLevelledSimilarity(const FrameHash& left, const FrameHash& right) {
    const double plain = frameSimilarity(left, right);
    if (!hasGrayImage(left) || !hasGrayImage(right)) return plain;
    const auto levelSum = [](const FrameHash& frame) {
        std::int64_t sum = 0;
        for (const std::uint8_t level : *frame.grayBytes) sum += level;
        return sum;
    };
    const std::int64_t leftSum = levelSum(left);
    const std::int64_t rightSum = levelSum(right);
    const bool leftDarker = leftSum < rightSum;
    const std::uint8_t* darker = (leftDarker ? left : right).grayBytes->data();
    const std::uint8_t* brighter = (leftDarker ? right : left).grayBytes->data();
    const std::int64_t darkerSum = std::min(leftSum, rightSum);
    const std::int64_t brighterSum = std::max(leftSum, rightSum);
    if (darkerSum == 0 || static_cast<double>(brighterSum) > fadeStepGain * static_cast<double>(darkerSum)) return plain;
    if (!showsAFadeStep(leftDarker ? right : left)) return plain;
    const double gain = static_cast<double>(brighterSum) / static_cast<double>(darkerSum);
    double sum = 0;
    for (std::size_t i = 0; i < grayImageSize; ++i) sum += std::fabs(gain * darker[i] - brighter[i]);
    return std::max(plain, 1.0 - sum / grayDistanceDivisor);
}

GrayPicture stillPicture(const std::vector<const FrameHash*>& frames) {
    GrayPicture still{};
    if (frames.empty()) return still;
    // The level of rank `rank` (from 0) of each pixel, found bit by bit from the highest: a bit is
    // set when no more than `rank` levels lie below the level with it set. Exact, and each pass only
    // compares and counts, side by side over all pixels.
    const auto rank = static_cast<std::uint32_t>(std::min<std::size_t>((frames.size() - 1) / 2, std::numeric_limits<std::uint32_t>::max()));
    // Frames are counted in runs short enough for a one-byte count per pixel.
    constexpr std::size_t run = 255;
    std::array<std::uint32_t, grayImageSize> below{};
    std::array<std::uint8_t, grayImageSize> runBelow{};
    GrayPicture candidate{};
    for (int bit = 7; bit >= 0; --bit) {
        const auto mask = static_cast<std::uint8_t>(1U << bit);
        for (std::size_t i = 0; i < grayImageSize; ++i) candidate[i] = static_cast<std::uint8_t>(still[i] | mask);
        if (frames.size() <= run) {
            // One run: its one-byte counts decide without adding up.
            runBelow.fill(0);
            for (const FrameHash* frame : frames) {
                const std::uint8_t* levels = frame->grayBytes->data();
                for (std::size_t i = 0; i < grayImageSize; ++i) {
                    runBelow[i] = static_cast<std::uint8_t>(runBelow[i] + (levels[i] < candidate[i] ? 1 : 0));
                }
            }
            for (std::size_t i = 0; i < grayImageSize; ++i) still[i] = runBelow[i] <= rank ? candidate[i] : still[i];
            continue;
        }
        below.fill(0);
        for (std::size_t first = 0; first < frames.size(); first += run) {
            runBelow.fill(0);
            const std::size_t last = std::min(frames.size(), first + run);
            for (std::size_t f = first; f < last; ++f) {
                const std::uint8_t* levels = frames[f]->grayBytes->data();
                for (std::size_t i = 0; i < grayImageSize; ++i) {
                    runBelow[i] = static_cast<std::uint8_t>(runBelow[i] + (levels[i] < candidate[i] ? 1 : 0));
                }
            }
            for (std::size_t i = 0; i < grayImageSize; ++i) below[i] += runBelow[i];
        }
        for (std::size_t i = 0; i < grayImageSize; ++i) still[i] = below[i] <= rank ? candidate[i] : still[i];
    }
    return still;
}

namespace {
// A still picture made on this thread, with the gray pictures it was made from (frame after frame).
// The frames' gray pictures are kept (shared, not copied): pictures that are the very same bytes
// in memory are equal without a look at them, and they cannot change or go meanwhile.
struct RememberedStillPicture {
    std::vector<GrayBytes> levels;
    GrayPicture still{};
};

bool madeFrom(const RememberedStillPicture& remembered, const std::vector<const FrameHash*>& frames) {
    if (remembered.levels.size() != frames.size()) return false;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const GrayBytes& kept = remembered.levels[f];
        if (!kept.sharesBytesWith(frames[f]->grayBytes) &&
            std::memcmp(kept->data(), frames[f]->grayBytes->data(), grayImageSize) != 0)
            return false;
    }
    return true;
}
} // namespace

GrayPicture cachedStillPicture(const std::vector<const FrameHash*>& frames) {
    // The last few pictures made on this thread, most recent first: a run of decisions mostly
    // compares one video with several others in turn.
    constexpr std::size_t remembered = 4;
    // Fingerprints hold 48 frames at most: longer runs are not worth keeping a copy of.
    constexpr std::size_t longestRemembered = 64;
    if (frames.size() > longestRemembered) return stillPicture(frames);
    thread_local std::vector<RememberedStillPicture> memo;
    for (auto entry = memo.begin(); entry != memo.end(); ++entry) {
        if (!madeFrom(*entry, frames)) continue;
        std::rotate(memo.begin(), entry, entry + 1);
        return memo.front().still;
    }
    RememberedStillPicture made;
    made.still = stillPicture(frames);
    made.levels.reserve(frames.size());
    for (const FrameHash* frame : frames) made.levels.push_back(frame->grayBytes);
    if (memo.size() == remembered) memo.pop_back();
    memo.insert(memo.begin(), std::move(made));
    return memo.front().still;
}

namespace {
// Sums over the pixels where one chosen frame departs noticeably from its still picture.
struct DepartureSums {
    std::int32_t pixels = 0;
    std::int32_t product = 0;
    std::int32_t leftSquares = 0;
    std::int32_t rightSquares = 0;

    void add(std::int16_t kept, std::int16_t keptLeft, std::int16_t keptRight) {
        pixels += kept & 1;
        product += std::int32_t{keptLeft} * std::int32_t{keptRight};
        leftSquares += std::int32_t{keptLeft} * std::int32_t{keptLeft};
        rightSquares += std::int32_t{keptRight} * std::int32_t{keptRight};
    }

    // Whether the two departures correlate over these pixels (none: they do not), each padded with
    // noise so that a frame that merely shows its still picture (noise alone) does not correlate by
    // chance with one that departs. Nearly free of scale: a copy whose moving details lost contrast
    // still agrees.
    bool correlate() const {
        if (pixels == 0) return false;
        const double padding = static_cast<double>(std::int64_t{pixels} * noiseLevel * noiseLevel);
        const double scale = std::sqrt((static_cast<double>(leftSquares) + padding) *
                                       (static_cast<double>(rightSquares) + padding));
        return static_cast<double>(product) >= agreeingCorrelation * scale;
    }
};

// As movingPartsAgree, over the first `pixels` pixels of the pictures (a multiple of 64).
bool departuresAgree(const std::uint8_t* a, const GrayPicture& leftStill, const std::uint8_t* b,
                     const GrayPicture& rightStill, std::size_t pixels) {
    // Where either frame departs, how far their departures differ in all: pixels of a run at a
    // time, so that frames that plainly differ stop after a run or two (the terms add up, never
    // down).
    constexpr std::size_t differenceRun = 64;
    std::int32_t difference = 0;
    for (std::size_t start = 0; start < pixels && difference <= strayDifference; start += differenceRun) {
        const std::uint8_t* runA = a + start;
        const std::uint8_t* runB = b + start;
        const std::uint8_t* runLeftStill = leftStill.data() + start;
        const std::uint8_t* runRightStill = rightStill.data() + start;
        // In 16 bits (at most 510 a pixel, 32,640 a run), masked rather than branched.
        std::int16_t runDifference = 0;
        for (std::size_t i = 0; i < differenceRun; ++i) {
            const auto l = static_cast<std::int16_t>(runA[i] - runLeftStill[i]);
            const auto r = static_cast<std::int16_t>(runB[i] - runRightStill[i]);
            const auto either = static_cast<std::int16_t>(-(std::abs(l) > departureLevel || std::abs(r) > departureLevel));
            runDifference = static_cast<std::int16_t>(runDifference + std::abs((l & either) - (r & either)));
        }
        difference += runDifference;
    }
    if (difference <= strayDifference) return true;
    // Sums over the pixels where the left frame departs, and over those where the right one does;
    // the other pixels add nothing (masked rather than skipped, so the loop runs without branches).
    // The sums of 1024 pixels fit 32 bits: at most 1024 × 255².
    DepartureSums overLeft;
    DepartureSums overRight;
    for (std::size_t i = 0; i < pixels; ++i) {
        // Departures fit 16 bits (at most 255 in size), their products 32.
        const auto l = static_cast<std::int16_t>(a[i] - leftStill[i]);
        const auto r = static_cast<std::int16_t>(b[i] - rightStill[i]);
        const auto leftDeparts = static_cast<std::int16_t>(-(std::abs(l) > departureLevel));
        const auto rightDeparts = static_cast<std::int16_t>(-(std::abs(r) > departureLevel));
        overLeft.add(leftDeparts, static_cast<std::int16_t>(l & leftDeparts), static_cast<std::int16_t>(r & leftDeparts));
        overRight.add(rightDeparts, static_cast<std::int16_t>(l & rightDeparts), static_cast<std::int16_t>(r & rightDeparts));
    }
    return overLeft.correlate() || overRight.correlate();
}

// Where two frames differ by more than `level` in the caption band: over how many of its columns,
// and at how many of its pixels.
struct CaptionBandDifference {
    int columns = 0;
    int pixels = 0;
};
CaptionBandDifference captionBandDifference(const std::uint8_t* a, const std::uint8_t* b, int level) {
    CaptionBandDifference counted;
    for (int x = 0; x < pictureSide; ++x) {
        int inColumn = 0;
        for (int y = captionBandTop; y < pictureSide; ++y)
            inColumn += levelDistance(a[y * pictureSide + x], b[y * pictureSide + x]) > level ? 1 : 0;
        counted.pixels += inColumn;
        counted.columns += inColumn > 0 ? 1 : 0;
    }
    return counted;
}

// The first row of what two frames show low in the picture as burned-in words (subtitles), over one
// or each of them, or of the picture's bottom when they show none there: where the two differ
// noticeably across a line of the caption band's columns (a figure spans a column or two), the band,
// and above it each row that differs so across as many columns, up to the lowest three eighths of
// the picture (a second line of large words on a small picture reaches above the band). An even
// row, so that the pixels above it fill runs of 64.
int wordsTop(const std::uint8_t* a, const std::uint8_t* b) {
    if (captionBandDifference(a, b, departureLevel).columns < fewestCaptionColumns) return pictureSide;
    int top = captionBandTop;
    while (top > highestWordsRow) {
        int columns = 0;
        for (int x = 0; x < pictureSide; ++x)
            columns += levelDistance(a[(top - 1) * pictureSide + x], b[(top - 1) * pictureSide + x]) > departureLevel ? 1 : 0;
        if (columns < fewestCaptionColumns) break;
        --top;
    }
    return top - top % 2;
}
} // namespace

bool movingPartsAgree(const FrameHash& left, const GrayPicture& leftStill, const FrameHash& right,
                      const GrayPicture& rightStill) {
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    if (departuresAgree(a, leftStill, b, rightStill, grayImageSize)) return true;
    // A line of words across the caption band of one frame, or other words there in each (burned-in
    // subtitles), departs from its video's still picture where the other frame shows its own: over
    // a scene that hardly moves, that is all either frame departs by. What moves above the band
    // must agree then.
    const int top = wordsTop(a, b);
    return top < pictureSide && departuresAgree(a, leftStill, b, rightStill, static_cast<std::size_t>(top * pictureSide));
}

ForegroundDifference foregroundDifference(const FrameHash& left, const FrameHash& right) {
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    ForegroundDifference counted;
    counted.leftBrighter = countPixels([&](std::size_t i) { return levelRise(a[i], b[i]) > plainDifference; });
    counted.rightBrighter = countPixels([&](std::size_t i) { return levelRise(b[i], a[i]) > plainDifference; });
    return counted;
}

namespace {
// A picture's pixels, row after row, with a margin of a row and a pixel of zeros before and after
// them: the pixels above, below and beside any pixel are read without a test.
constexpr std::size_t maskMargin = static_cast<std::size_t>(pictureSide) + 1;
using MarginedMask = std::array<std::uint8_t, grayImageSize + 2 * maskMargin>;

// For each pixel, 1 where it has a pixel on its left (`step` −1) or right (+1) in its own row.
template <int step>
constexpr std::array<std::uint8_t, grayImageSize> besideInRow() {
    std::array<std::uint8_t, grayImageSize> beside{};
    for (std::size_t i = 0; i < grayImageSize; ++i) {
        const auto x = static_cast<int>(i % static_cast<std::size_t>(pictureSide)) + step;
        beside[i] = x >= 0 && x < pictureSide ? 1 : 0;
    }
    return beside;
}
constexpr auto hasLeft = besideInRow<-1>();
constexpr auto hasRight = besideInRow<1>();

// For each pixel, 1 where the frame departs from its still picture there or at one of the eight
// pixels around; 0 where it shows its still picture all around.
std::array<std::uint8_t, grayImageSize> departsAround(const std::uint8_t* levels, const GrayPicture& still) {
    MarginedMask departs{};
    std::uint8_t* at = departs.data() + maskMargin;
    for (std::size_t i = 0; i < grayImageSize; ++i) at[i] = static_cast<std::uint8_t>(levelDistance(levels[i], still[i]) > departureLevel);
    // Along the rows (the neighbours on another row masked off), then across them.
    MarginedMask alongRows{};
    std::uint8_t* along = alongRows.data() + maskMargin;
    const std::uint8_t* before = at - 1;
    const std::uint8_t* after = at + 1;
    for (std::size_t i = 0; i < grayImageSize; ++i)
        along[i] = static_cast<std::uint8_t>((before[i] & hasLeft[i]) | at[i] | (after[i] & hasRight[i]));
    const std::uint8_t* above = along - pictureSide;
    const std::uint8_t* below = along + pictureSide;
    std::array<std::uint8_t, grayImageSize> around{};
    for (std::size_t i = 0; i < grayImageSize; ++i) around[i] = static_cast<std::uint8_t>(above[i] | along[i] | below[i]);
    return around;
}
} // namespace

FiguresOverStill figuresOverStill(const FrameHash& left, const GrayPicture& leftStill, const FrameHash& right,
                                  const GrayPicture& rightStill) {
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    // Most pairs of a copy differ nowhere by as much: then neither shows a figure the other lacks.
    std::uint8_t differing = 0;
    for (std::size_t i = 0; i < grayImageSize; ++i) differing |= static_cast<std::uint8_t>(levelDistance(a[i], b[i]) > figureLevel);
    if (differing == 0) return {};
    const auto leftAround = departsAround(a, leftStill);
    const auto rightAround = departsAround(b, rightStill);
    // Where the two frames differ across a line of the caption band's columns, words burned in over
    // one or each of them (subtitles) fill the band, and their ends show as figures: only the
    // pixels above it count.
    const auto counted = static_cast<std::size_t>(wordsTop(a, b) * pictureSide);
    // Masks rather than branches, so the counts run side by side over the pixels.
    const auto differ = [&](std::size_t i) { return static_cast<std::uint8_t>(levelDistance(a[i], b[i]) > figureLevel); };
    FiguresOverStill figures;
    figures.leftOnly = countPixels([&](std::size_t i) {
        return (differ(i) & static_cast<std::uint8_t>(levelDistance(a[i], leftStill[i]) > figureLevel) & (rightAround[i] ^ 1)) != 0;
    }, counted);
    figures.rightOnly = countPixels([&](std::size_t i) {
        return (differ(i) & static_cast<std::uint8_t>(levelDistance(b[i], rightStill[i]) > figureLevel) & (leftAround[i] ^ 1)) != 0;
    }, counted);
    return figures;
}

int oppositeDepartures(const FrameHash& left, const GrayPicture& leftStill, const FrameHash& right,
                       const GrayPicture& rightStill) {
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    const int leftDeparting = countPixels([&](std::size_t i) { return levelDistance(a[i], leftStill[i]) > plainDeparture; });
    const int rightDeparting = countPixels([&](std::size_t i) { return levelDistance(b[i], rightStill[i]) > plainDeparture; });
    if (std::max(leftDeparting, rightDeparting) > mostDepartingPixels) return 0;
    // Words burned in low in the picture, other words in each, depart the opposite ways where one
    // shows white letters and the other their black outline: only the pixels above them count.
    const auto counted = static_cast<std::size_t>(wordsTop(a, b) * pictureSide);
    // Both departing, one below its still picture and the other above: masks rather than branches
    // (1 where a test holds), so that the counts run side by side over the pixels.
    return countPixels([&](std::size_t i) {
        const auto bothDepart = static_cast<std::uint8_t>(static_cast<std::uint8_t>(levelDistance(a[i], leftStill[i]) > plainDeparture) &
                                                          static_cast<std::uint8_t>(levelDistance(b[i], rightStill[i]) > plainDeparture));
        const auto oppositeWays = static_cast<std::uint8_t>(static_cast<std::uint8_t>(a[i] < leftStill[i]) ^ static_cast<std::uint8_t>(b[i] < rightStill[i]));
        const auto farApart = static_cast<std::uint8_t>(levelDistance(a[i], b[i]) > 2 * plainDeparture);
        return (bothDepart & oppositeWays & farApart) != 0;
    }, counted);
}

namespace {
// The least and the greatest level of `frame` in the 3×3 pixels around (x, y).
std::pair<int, int> levelRangeAround(const std::uint8_t* frame, int x, int y) {
    std::pair<int, int> range{255, 0};
    for (int row = std::max(0, y - 1); row <= std::min(pictureSide - 1, y + 1); ++row) {
        for (int column = std::max(0, x - 1); column <= std::min(pictureSide - 1, x + 1); ++column) {
            const int level = frame[row * pictureSide + column];
            range = {std::min(range.first, level), std::max(range.second, level)};
        }
    }
    return range;
}
} // namespace

double heldFrameSimilarity(const FrameHash& left, const FrameHash& right) {
    const double plain = frameSimilarity(left, right);
    const double gap = std::fabs(left.time - right.time);
    if (!hasGrayImage(left) || !hasGrayImage(right) || !(gap > heldFrameMinGap && gap <= heldFrameMaxGap)) return plain;
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    std::uint32_t sum = 0;
    for (int y = 0; y < pictureSide; ++y) {
        for (int x = 0; x < pictureSide; ++x) {
            const int i = y * pictureSide + x;
            const auto [leftLeast, leftMost] = levelRangeAround(a, x, y);
            const auto [rightLeast, rightMost] = levelRangeAround(b, x, y);
            const int leftBeyond = std::max({0, int{a[i]} - rightMost, rightLeast - int{a[i]}});
            const int rightBeyond = std::max({0, int{b[i]} - leftMost, leftLeast - int{b[i]}});
            sum += static_cast<std::uint32_t>(std::max(leftBeyond, rightBeyond));
        }
    }
    return std::max(plain, 1.0 - static_cast<double>(sum) / grayDistanceDivisor);
}

namespace {
// foregroundDifferenceBeyondAShift over the rows above `bottom`.
ForegroundDifference foregroundDifferenceBeyondAShiftAbove(const FrameHash& left, const FrameHash& right, int bottom) {
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    ForegroundDifference counted;
    for (int y = 0; y < bottom; ++y) {
        for (int x = 0; x < pictureSide; ++x) {
            const int i = y * pictureSide + x;
            const int difference = int{a[i]} - int{b[i]};
            // Only a plain difference at the pixel itself can be one beyond the levels around.
            if (std::abs(difference) <= plainDifference) continue;
            const auto [leftLeast, leftMost] = levelRangeAround(a, x, y);
            const auto [rightLeast, rightMost] = levelRangeAround(b, x, y);
            // The left frame brighter: something bright of its own, or something dark of the right's.
            if (difference > 0 && (a[i] > rightMost + plainDifference || b[i] < leftLeast - plainDifference))
                ++counted.leftBrighter;
            if (difference < 0 && (b[i] > leftMost + plainDifference || a[i] < rightLeast - plainDifference))
                ++counted.rightBrighter;
        }
    }
    return counted;
}
} // namespace

ForegroundDifference foregroundDifferenceBeyondAShift(const FrameHash& left, const FrameHash& right) {
    return foregroundDifferenceBeyondAShiftAbove(left, right, pictureSide);
}

ForegroundDifference foregroundDifferenceBeyondAShiftAboveTheCaptionBand(const FrameHash& left, const FrameHash& right) {
    return foregroundDifferenceBeyondAShiftAbove(left, right, captionBandTop);
}

DifferenceSpread differenceSpread(const FrameHash& left, const FrameHash& right) {
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    DifferenceSpread spread;
    // Plain differences, with a margin of zeros around the picture so that neighbours read freely.
    MarginedMask plainly{};
    std::uint8_t* at = plainly.data() + maskMargin;
    for (std::size_t i = 0; i < grayImageSize; ++i) at[i] = static_cast<std::uint8_t>(levelDistance(a[i], b[i]) > plainDifference);
    spread.plain = countPixels([&](std::size_t i) { return at[i] != 0; });
    if (spread.plain == 0) return spread;
    for (std::size_t i = 0; i < grayImageSize; ++i) {
        if (levelDistance(a[i], b[i]) <= departureLevel) continue;
        std::uint8_t near = 0;
        for (const std::ptrdiff_t row : {-pictureSide, 0, pictureSide}) {
            const std::uint8_t* line = at + static_cast<std::ptrdiff_t>(i) + row;
            near |= static_cast<std::uint8_t>((line[-1] & hasLeft[i]) | line[0] | (line[1] & hasRight[i]));
        }
        if (near == 0) ++spread.elsewhere;
    }
    return spread;
}

NoticeableDifference noticeableDifference(const FrameHash& left, const FrameHash& right) {
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    const int rows = wordsTop(a, b);
    const auto counted = static_cast<std::size_t>(rows * pictureSide);
    NoticeableDifference difference;
    difference.leftBrighter = countPixels([&](std::size_t i) { return levelRise(a[i], b[i]) > departureLevel; }, counted);
    difference.rightBrighter = countPixels([&](std::size_t i) { return levelRise(b[i], a[i]) > departureLevel; }, counted);
    difference.beyondNoise = countPixels([&](std::size_t i) { return levelDistance(a[i], b[i]) > 2 * noiseLevel; }, counted);
    if (difference.leftBrighter + difference.rightBrighter == 0) {
        difference.farFromThem = difference.beyondNoise;
        return difference;
    }
    // Whether a noticeable difference lies within two pixels, along the row first, then across.
    std::array<std::uint8_t, grayImageSize> alongRow{};
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < pictureSide; ++x) {
            std::uint8_t near = 0;
            for (int column = std::max(0, x - 2); column <= std::min(pictureSide - 1, x + 2); ++column) {
                const auto i = static_cast<std::size_t>(y * pictureSide + column);
                near |= static_cast<std::uint8_t>(levelDistance(a[i], b[i]) > departureLevel);
            }
            alongRow[static_cast<std::size_t>(y * pictureSide + x)] = near;
        }
    }
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < pictureSide; ++x) {
            const auto i = static_cast<std::size_t>(y * pictureSide + x);
            if (levelDistance(a[i], b[i]) <= 2 * noiseLevel) continue;
            std::uint8_t near = 0;
            for (int row = std::max(0, y - 2); row <= std::min(rows - 1, y + 2); ++row)
                near |= alongRow[static_cast<std::size_t>(row * pictureSide + x)];
            difference.farFromThem += near == 0 ? 1 : 0;
        }
    }
    return difference;
}

bool NoticeableDifference::eachWayInAPart() const {
    return std::min(leftBrighter, rightBrighter) >= fewestForegroundPixels && beyondNoise <= mostDepartingPixels &&
           2 * farFromThem <= leftBrighter + rightBrighter;
}

bool barStripOnOneSide(const FrameHash& left, const FrameHash& right) {
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    // Whether, at the 32 pixels from `first` on, `step` apart, `dark` shows the picture of `other`
    // blended with black: darker by at least a quarter (give or take noise) at each pixel, and by a
    // plain difference at three in four of them.
    const auto stripAlong = [](const std::uint8_t* dark, const std::uint8_t* other, int first, int step) {
        int plainlyDarker = 0;
        for (int k = 0; k < pictureSide; ++k) {
            const int i = first + k * step;
            if (4 * int{dark[i]} > 3 * int{other[i]} + 4 * static_cast<int>(noiseLevel)) return false;
            if (int{other[i]} - int{dark[i]} > plainDifference) ++plainlyDarker;
        }
        return 4 * plainlyDarker >= 3 * pictureSide;
    };
    constexpr int last = pictureSide - 1;
    for (const auto& [dark, other] : {std::pair{a, b}, std::pair{b, a}}) {
        if (stripAlong(dark, other, 0, 1) || stripAlong(dark, other, last * pictureSide, 1) ||
            stripAlong(dark, other, 0, pictureSide) || stripAlong(dark, other, last, pictureSide))
            return true;
    }
    return false;
}

bool differsOnlyAlongTheCaptionBand(const FrameHash& left, const FrameHash& right) {
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    const auto bandStart = static_cast<std::size_t>(captionBandTop * pictureSide);
    ForegroundDifference above;
    for (std::size_t i = 0; i < bandStart; ++i) {
        above.leftBrighter += levelRise(a[i], b[i]) > plainDifference ? 1 : 0;
        above.rightBrighter += levelRise(b[i], a[i]) > plainDifference ? 1 : 0;
    }
    if (above.bothWays()) return false;
    const CaptionBandDifference inBand = captionBandDifference(a, b, plainDifference);
    return inBand.columns >= fewestCaptionColumns && above.leftBrighter + above.rightBrighter < inBand.pixels;
}

bool otherPicturesAllOver(const FrameHash& left, const FrameHash& right) {
    const std::uint8_t* a = left.grayBytes->data();
    const std::uint8_t* b = right.grayBytes->data();
    for (int third = 0; third < 3; ++third) {
        const int top = third * pictureSide / 3;
        const int bottom = (third + 1) * pictureSide / 3;
        int differing = 0;
        for (auto i = static_cast<std::size_t>(top * pictureSide); i < static_cast<std::size_t>(bottom * pictureSide); ++i)
            differing += levelDistance(a[i], b[i]) > plainDifference ? 1 : 0;
        if (4 * differing < (bottom - top) * pictureSide) return false;
    }
    return true;
}

bool ForegroundDifference::eachWay() const {
    return std::min(leftBrighter, rightBrighter) >= fewestForegroundPixels;
}

bool ForegroundDifference::bothWays() const {
    const int fewer = std::min(leftBrighter, rightBrighter);
    const int more = std::max(leftBrighter, rightBrighter);
    return fewer >= fewestForegroundPixels && 5 * fewer >= 2 * more;
}

namespace {

// A chroma this far from neutral (the sum of both bytes' distances from 128) or closer is gray.
constexpr int grayChroma = 24;
constexpr std::size_t colourCells = colourImageSide * colourImageSide;

// The colour class of a cell with these chroma bytes: 0 for gray, else 1 + the sixth of the hue
// circle its chroma points into.
std::uint8_t toneColourOf(std::uint8_t blue, std::uint8_t red) {
    const int u = int{blue} - 128;
    const int v = int{red} - 128;
    if (std::abs(u) + std::abs(v) <= grayChroma) return 0;
    constexpr double pi = 3.14159265358979323846;
    const double turn = std::atan2(static_cast<double>(v), static_cast<double>(u)) + pi;
    return static_cast<std::uint8_t>(1 + std::min(5, static_cast<int>(turn / (pi / 3))));
}

// The colour class of each cell of a frame's colour picture; all gray without one.
std::array<std::uint8_t, colourCells> cellColours(const FrameHash& frame) {
    std::array<std::uint8_t, colourCells> classes{};
    if (!hasColourImage(frame)) return classes;
    const std::uint8_t* colour = frame.colourBytes->data();
    for (std::size_t cell = 0; cell < colourCells; ++cell) classes[cell] = toneColourOf(colour[cell], colour[colourCells + cell]);
    return classes;
}

// The cell of the colour picture over pixel `i` of the gray picture.
constexpr std::size_t cellOf(std::size_t i) {
    return (i / pictureSide / 2) * colourImageSide + (i % pictureSide) / 2;
}

// The curve that maps each level of the right pictures (second of each pair), at the pixels
// `counted(pair, pixel)` holds for, to the median of the left levels met there, kept in order;
// levels never met keep their own value. What one video shows over the other at some pixels
// (subtitles, a figure) hardly moves a median; the order is kept by pooling neighbours that would
// break it (weighted by their pixels). `met` is room for a table of 256 × 256 counts.
template <class Counted>
ToneCurve::Levels medianCurve(const std::vector<std::pair<const std::uint8_t*, const std::uint8_t*>>& pictures,
                              const Counted& counted, std::vector<std::int32_t>& met) {
    std::fill(met.begin(), met.end(), 0); // how often each right level meets each left level
    std::array<std::int64_t, 256> rightCount{};
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const auto& [a, b] = pictures[k];
        for (std::size_t i = 0; i < grayImageSize; ++i) {
            if (!counted(k, i)) continue;
            ++met[std::size_t{b[i]} * 256 + a[i]];
            ++rightCount[b[i]];
        }
    }
    struct Pool {
        double level;
        std::int64_t weight;
        int first;
        int last;
    };
    std::vector<Pool> pools;
    for (int level = 0; level < 256; ++level) {
        const std::int64_t count = rightCount[static_cast<std::size_t>(level)];
        if (count == 0) continue;
        const std::int32_t* row = met.data() + static_cast<std::size_t>(level) * 256;
        std::int64_t below = 0;
        int median = 0;
        while (2 * (below + row[median]) < count) below += row[median++];
        pools.push_back({static_cast<double>(median), count, level, level});
        while (pools.size() > 1 && pools[pools.size() - 2].level > pools.back().level) {
            Pool merged = pools.back();
            pools.pop_back();
            Pool& into = pools.back();
            into.level = (into.level * static_cast<double>(into.weight) + merged.level * static_cast<double>(merged.weight)) /
                         static_cast<double>(into.weight + merged.weight);
            into.weight += merged.weight;
            into.last = merged.last;
        }
    }
    ToneCurve::Levels curve{};
    for (int level = 0; level < 256; ++level) curve[static_cast<std::size_t>(level)] = static_cast<std::uint8_t>(level);
    for (const Pool& pool : pools) {
        for (int level = pool.first; level <= pool.last; ++level)
            curve[static_cast<std::size_t>(level)] = static_cast<std::uint8_t>(std::lround(pool.level));
    }
    return curve;
}

// The median by which the left colour pictures' chroma lie above the right ones' (blue, red) over
// the cells of the pairs given; 0 without pairs.
std::array<std::int16_t, 2> medianChromaShift(const std::vector<std::pair<const FrameHash*, const FrameHash*>>& colourPairs) {
    std::array<std::array<std::int64_t, 511>, 2> differences{}; // by difference + 255
    std::int64_t cells = 0;
    for (std::size_t k = 0; k < colourPairs.size(); ++k) {
        const std::uint8_t* a = colourPairs[k].first->colourBytes->data();
        const std::uint8_t* b = colourPairs[k].second->colourBytes->data();
        for (std::size_t cell = 0; cell < colourCells; ++cell) {
            ++cells;
            for (std::size_t c = 0; c < 2; ++c) {
                const std::size_t i = c * colourCells + cell;
                ++differences[c][static_cast<std::size_t>(int{a[i]} - int{b[i]} + 255)];
            }
        }
    }
    std::array<std::int16_t, 2> shift{};
    if (cells == 0) return shift;
    for (std::size_t c = 0; c < 2; ++c) {
        std::int64_t below = 0;
        std::size_t median = 0;
        while (2 * (below + differences[c][median]) < cells) below += differences[c][median++];
        shift[c] = static_cast<std::int16_t>(static_cast<int>(median) - 255);
    }
    return shift;
}

// How the left colour pictures' chroma follow from the right ones' (blue, red) over the cells of
// the pairs given: each chroma's distance from neutral scaled by one saturation, then shifted.
struct ChromaFit {
    double saturation = 1;
    std::array<double, 2> shift{};
    double missed = 0; // the share of cells the fit misses by more than missedChroma
};

// A cell's two chroma miss a fit when they lie this far from it, the differences of both summed.
constexpr double missedChroma = 24;

using ColourPairs = std::vector<std::pair<const FrameHash*, const FrameHash*>>;

// The two chroma (blue, red) of a cell of one colour picture, as distances from neutral.
std::array<double, 2> chromaAt(const FrameHash& frame, std::size_t cell) {
    const std::uint8_t* colour = frame.colourBytes->data();
    return {int{colour[cell]} - 128.0, int{colour[colourCells + cell]} - 128.0};
}

// How far the left chroma `y` lie from where `fit` puts the right chroma `x`, both summed.
double offTheFit(const ChromaFit& fit, const std::array<double, 2>& x, const std::array<double, 2>& y) {
    return std::abs(y[0] - fit.saturation * x[0] - fit.shift[0]) + std::abs(y[1] - fit.saturation * x[1] - fit.shift[1]);
}

// The least-squares fit over the cells `counted(x, y)` holds for, given their right and left chroma;
// a saturation of 1 where their right colours hardly vary.
template <class Counted>
ChromaFit fitChromaOver(const ColourPairs& colourPairs, const Counted& counted) {
    const auto eachCell = [&](const auto& visit) {
        for (const auto& [left, right] : colourPairs) {
            for (std::size_t cell = 0; cell < colourCells; ++cell) visit(chromaAt(*right, cell), chromaAt(*left, cell));
        }
    };
    std::array<double, 2> sumX{}, sumY{}, sumXX{}, sumXY{};
    double cells = 0;
    eachCell([&](const std::array<double, 2>& x, const std::array<double, 2>& y) {
        if (!counted(x, y)) return;
        cells += 1;
        for (std::size_t c = 0; c < 2; ++c) {
            sumX[c] += x[c];
            sumY[c] += y[c];
            sumXX[c] += x[c] * x[c];
            sumXY[c] += x[c] * y[c];
        }
    });
    ChromaFit fit;
    if (cells == 0) return fit;
    double spread = 0;
    double together = 0;
    for (std::size_t c = 0; c < 2; ++c) {
        spread += sumXX[c] - sumX[c] * sumX[c] / cells;
        together += sumXY[c] - sumX[c] * sumY[c] / cells;
    }
    if (spread >= cells) fit.saturation = together / spread;
    for (std::size_t c = 0; c < 2; ++c) fit.shift[c] = (sumY[c] - fit.saturation * sumX[c]) / cells;
    double missed = 0;
    double all = 0;
    eachCell([&](const std::array<double, 2>& x, const std::array<double, 2>& y) {
        all += 1;
        missed += offTheFit(fit, x, y) > missedChroma ? 1 : 0;
    });
    fit.missed = missed / all;
    return fit;
}

// Whether colours that follow from one another by `fit` could have been moved so by a change of
// tone: one modest factor of saturation, a small shift, most cells within missedChroma.
bool toneMovesColoursSo(const ChromaFit& fit) {
    return fit.saturation >= leastToneSaturation && fit.saturation <= 1 / leastToneSaturation &&
           std::abs(fit.shift[0]) + std::abs(fit.shift[1]) <= mostToneChromaShift && 2 * fit.missed <= 1;
}

// Whether the colours of the pairs given follow from one another as a change of tone moves them: by
// the fit over all cells or, where a thing of another colour in one video throws that off, by the
// fit again over the cells the first comes within missedChroma of.
bool coloursMovedByATone(const ColourPairs& colourPairs) {
    const ChromaFit first = fitChromaOver(colourPairs, [](const auto&, const auto&) { return true; });
    if (toneMovesColoursSo(first)) return true;
    return toneMovesColoursSo(fitChromaOver(colourPairs, [&](const std::array<double, 2>& x, const std::array<double, 2>& y) {
        return offTheFit(first, x, y) <= missedChroma;
    }));
}

} // namespace

std::optional<ToneCurve> toneCurve(const std::vector<const FrameHash*>& left, const std::vector<const FrameHash*>& right) {
    // The pairs with pictures, how far apart each pair's pictures lie in all, and their frames.
    std::vector<std::pair<const std::uint8_t*, const std::uint8_t*>> pictures;
    std::vector<std::int64_t> apart;
    std::vector<const FrameHash*> leftFrames;
    std::vector<const FrameHash*> rightFrames;
    std::int64_t pairsApart = 0; // pairs whose pictures differ by at least half the tone change's levels
    for (std::size_t k = 0; k < std::min(left.size(), right.size()); ++k) {
        if (!hasGrayImage(*left[k]) || !hasGrayImage(*right[k])) continue;
        const std::uint8_t* a = left[k]->grayBytes->data();
        const std::uint8_t* b = right[k]->grayBytes->data();
        std::int64_t pairApart = 0;
        for (std::size_t i = 0; i < grayImageSize; ++i) pairApart += levelDistance(a[i], b[i]);
        pictures.emplace_back(a, b);
        leftFrames.push_back(left[k]);
        rightFrames.push_back(right[k]);
        apart.push_back(pairApart);
        if (2 * pairApart >= toneChangeLevels * static_cast<std::int64_t>(grayImageSize)) ++pairsApart;
    }
    const auto pairs = static_cast<std::int64_t>(pictures.size());
    // A change of tone changes every picture: where most pairs show one picture, the others show
    // something else (a stretch graded darker, another shot). Most pairs of copies of one tone stop
    // here.
    if (pairs == 0 || 4 * pairsApart < 3 * pairs) return std::nullopt;
    // Pictures of a few levels (flat, or a pattern of two or three) carry no tone to match: any two
    // such pictures could be brought to one another.
    std::array<bool, 256> leftShown{};
    std::array<std::int64_t, 256> rightCount{};
    for (const auto& [a, b] : pictures) {
        for (std::size_t i = 0; i < grayImageSize; ++i) {
            leftShown[a[i]] = true;
            ++rightCount[b[i]];
        }
    }
    const auto shown = std::min(std::count(leftShown.begin(), leftShown.end(), true),
                                std::count_if(rightCount.begin(), rightCount.end(), [](std::int64_t count) { return count > 0; }));
    if (shown < fewestToneLevels) return std::nullopt;

    std::vector<std::int32_t> met(256 * 256);
    const ToneCurve::Levels whole = medianCurve(pictures, [](std::size_t, std::size_t) { return true; }, met);
    // A global change of tone moves the levels by a few on average and accounts for most of what
    // tells the two apart: brought together, the pictures of at least a third of the pairs differ by
    // at most half as much. (Pairs decoded a frame apart across a cut differ as much either way.) A
    // copy also resized into bars keeps a difference of its own that no tone undoes: its pair counts
    // too where the tone takes a third of the difference away and leaves its pictures strongly alike.
    const std::int64_t pixels = pairs * static_cast<std::int64_t>(grayImageSize);
    std::int64_t moved = 0;
    for (int r = 0; r < 256; ++r) moved += rightCount[static_cast<std::size_t>(r)] * std::abs(int{whole[static_cast<std::size_t>(r)]} - r);
    if (moved < toneChangeLevels * pixels) return std::nullopt;
    std::int64_t closer = 0;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const auto& [a, b] = pictures[k];
        std::int64_t toned = 0;
        for (std::size_t i = 0; i < grayImageSize; ++i) toned += levelDistance(a[i], whole[b[i]]);
        if (2 * toned <= apart[k] || (3 * toned <= 2 * apart[k] && toned <= strongPairDistance)) ++closer;
    }
    if (3 * closer < pairs) return std::nullopt;
    // A change of tone moves colours alike: it scales their saturation by a modest factor and shifts
    // them a little (a warmer colour temperature). Two videos whose colours follow from one another
    // only by more (an olive gradient and a purple one of one shape) are different videos, however
    // well one's levels map to the other's.
    ColourPairs colourPairs;
    for (std::size_t k = 0; k < rightFrames.size(); ++k) {
        if (hasColourImage(*leftFrames[k]) && hasColourImage(*rightFrames[k])) colourPairs.emplace_back(leftFrames[k], rightFrames[k]);
    }
    if (!colourPairs.empty() && !coloursMovedByATone(colourPairs)) return std::nullopt;

    // A tone map from a wide range (HDR) to a narrow one, another colour matrix or more saturation
    // brightens some colours more than others: each colour of the right pictures covering a
    // sixteenth of their cells or more gets a curve of its own, the rest the curve of all pixels.
    ToneCurve curve{};
    std::array<std::int64_t, ToneCurve::colours> cellsOfColour{};
    std::vector<std::array<std::uint8_t, colourCells>> classes;
    for (const FrameHash* frame : rightFrames) {
        classes.push_back(cellColours(*frame));
        for (const std::uint8_t c : classes.back()) ++cellsOfColour[c];
    }
    const auto allCells = static_cast<std::int64_t>(classes.size() * colourCells);
    for (std::size_t c = 0; c < ToneCurve::colours; ++c) {
        const auto ofColour = [&](std::size_t k, std::size_t i) { return classes[k][cellOf(i)] == c; };
        curve.byColour[c] = 16 * cellsOfColour[c] >= allCells ? medianCurve(pictures, ofColour, met) : whole;
    }

    // The colours go by one shift of their chroma (the median one, where both frames of a pair have
    // colour pictures): a tone map from HDR, another saturation or colour temperature moves them
    // alike, the most common colours the most. A thing of another colour than the other video's
    // still shows as one, whatever the shift.
    curve.chromaShift = medianChromaShift(colourPairs);
    return curve;
}

FrameHash withToneCurve(const FrameHash& frame, const ToneCurve& curve) {
    FrameHash toned = frame;
    if (!hasGrayImage(frame)) return toned;
    const auto classes = cellColours(frame);
    std::vector<std::uint8_t> levels(grayImageSize);
    const std::uint8_t* from = frame.grayBytes->data();
    for (std::size_t i = 0; i < grayImageSize; ++i) levels[i] = curve.byColour[classes[cellOf(i)]][from[i]];
    toned.grayBytes = GrayBytes(std::move(levels));
    if (!hasColourImage(frame)) return toned;
    std::vector<std::uint8_t> colours(frame.colourBytes->begin(), frame.colourBytes->end());
    for (std::size_t cell = 0; cell < colourCells; ++cell) {
        for (std::size_t c = 0; c < 2; ++c) {
            std::uint8_t& chroma = colours[c * colourCells + cell];
            chroma = static_cast<std::uint8_t>(std::clamp(int{chroma} + curve.chromaShift[c], 0, 255));
        }
    }
    toned.colourBytes = ColourBytes(std::move(colours));
    return toned;
}

bool hasColourImage(const FrameHash& frame) { return frame.colourBytes && frame.colourBytes->size() == colourImageSize; }

ColourPicture colourStillPicture(const std::vector<const FrameHash*>& frames) {
    ColourPicture still{};
    if (frames.empty()) return still;
    std::vector<std::uint8_t> levels(frames.size());
    const auto middle = levels.begin() + static_cast<std::ptrdiff_t>((frames.size() - 1) / 2);
    for (std::size_t i = 0; i < colourImageSize; ++i) {
        for (std::size_t f = 0; f < frames.size(); ++f) levels[f] = (*frames[f]->colourBytes)[i];
        std::nth_element(levels.begin(), middle, levels.end());
        still[i] = *middle;
    }
    return still;
}

RecolouredCells recolouredCells(const FrameHash& left, const StillScene& leftStill, const FrameHash& right,
                                const StillScene& rightStill) {
    const std::uint8_t* grayA = left.grayBytes->data();
    const std::uint8_t* grayB = right.grayBytes->data();
    const std::uint8_t* colourA = left.colourBytes->data();
    const std::uint8_t* colourB = right.colourBytes->data();
    const auto chromaDistance = [](const std::uint8_t* x, const std::uint8_t* y, std::size_t cell) {
        return std::abs(int{x[cell]} - int{y[cell]}) + std::abs(int{x[colourCells + cell]} - int{y[colourCells + cell]});
    };
    // Whether a frame departs from its still scene at a cell: a gray pixel under it, or its colour.
    const auto departs = [&](const std::uint8_t* gray, const std::uint8_t* colour, const StillScene& still, int cellX, int cellY) {
        const auto cell = static_cast<std::size_t>(cellY) * colourImageSide + static_cast<std::size_t>(cellX);
        if (chromaDistance(colour, still.colour.data(), cell) >= thingChroma) return true;
        for (int y = 2 * cellY; y < 2 * cellY + 2; ++y) {
            for (int x = 2 * cellX; x < 2 * cellX + 2; ++x) {
                const auto i = static_cast<std::size_t>(y * pictureSide + x);
                if (levelDistance(gray[i], still.gray[i]) > sameGrayLevel) return true;
            }
        }
        return false;
    };
    // A thing of another brightness too is told only over scenes that stay put, in frames that lie
    // on one another: over a scene that moves all over, what a smaller copy blurs or burned-in words
    // cover differs one way here and there, and a copy that kept a strip of black bar lies a
    // fraction of a pixel off along every edge.
    const auto settled = [&](const std::uint8_t* gray, const StillScene& still) {
        return countPixels([&](std::size_t i) { return levelDistance(gray[i], still.gray[i]) > plainDeparture; }) <= mostDepartingPixels;
    };
    const bool brightnessCounts = !barStripOnOneSide(left, right) && settled(grayA, leftStill) && settled(grayB, rightStill);
    // Whether one frame shows the other's colour paler at `cell` of the caption band: of one hue,
    // or nearly gray beside a colour. Burned-in words, white over a colour, take the colour out of
    // the cells they cross while their outline keeps the gray there as it was.
    const auto paledInTheCaptionBand = [&](std::size_t cell) {
        if (static_cast<int>(cell / colourImageSide) < captionBandTop / 2) return false;
        const int blueA = int{colourA[cell]} - 128;
        const int redA = int{colourA[colourCells + cell]} - 128;
        const int blueB = int{colourB[cell]} - 128;
        const int redB = int{colourB[colourCells + cell]} - 128;
        const double lengthA = std::hypot(blueA, redA);
        const double lengthB = std::hypot(blueB, redB);
        return 10 * (blueA * blueB + redA * redB) >= 9 * lengthA * lengthB || 3 * std::min(lengthA, lengthB) <= std::max(lengthA, lengthB);
    };
    RecolouredCells counted;
    for (std::size_t cell = 0; cell < colourCells; ++cell) {
        if (chromaDistance(colourA, colourB, cell) < recolouredDistance || paledInTheCaptionBand(cell)) continue;
        // The gray pixels under the cell and the eight cells around it, within the picture: all
        // alike, or, where brightness counts, those that differ beyond compression and scaling differ
        // one way and by less than a plain difference.
        const int cellX = static_cast<int>(cell % colourImageSide);
        const int cellY = static_cast<int>(cell / colourImageSide);
        bool lighter = false;
        bool darker = false;
        int most = 0;
        for (int y = std::max(0, 2 * cellY - 2); y < std::min(pictureSide, 2 * cellY + 4); ++y) {
            for (int x = std::max(0, 2 * cellX - 2); x < std::min(pictureSide, 2 * cellX + 4); ++x) {
                const auto i = static_cast<std::size_t>(y * pictureSide + x);
                lighter = lighter || int{grayA[i]} - int{grayB[i]} > sameGrayLevel;
                darker = darker || int{grayB[i]} - int{grayA[i]} > sameGrayLevel;
                most = std::max(most, int{levelDistance(grayA[i], grayB[i])});
            }
        }
        const bool grayAlike = !lighter && !darker;
        if (!grayAlike && (!brightnessCounts || (lighter && darker) || most > plainDifference)) continue;
        if (!departs(grayA, colourA, leftStill, cellX, cellY) || !departs(grayB, colourB, rightStill, cellX, cellY)) continue;
        ++(grayAlike ? counted.ofOneBrightness : counted.lighterOrDarker);
    }
    return counted;
}

namespace {
// Two still scenes show one picture while their levels, and their chroma, lie at most this far
// apart on average: half the noise level, where compression and scaling leave a still scene.
constexpr std::int64_t stillScenesApart = noiseLevel / 2;
// A thing looks otherwise from this difference of its summed gray departures on (a plain difference
// at a pixel's worth of levels) and from this share of the larger sum on; or from this difference of
// its cells' summed chroma departures (beyond the 33 a quarter-size copy measured, below the 50 a
// ball of the other's brightness and a near hue showed) and this share of the larger.
constexpr int otherThingLevels = plainDifference;
constexpr int otherThingShare = 4;
constexpr int otherThingChroma = 40;
constexpr int otherThingChromaShare = 3;
} // namespace

bool oneStillScene(const StillScene& left, const StillScene& right) {
    std::int64_t gray = 0;
    for (std::size_t i = 0; i < grayImageSize; ++i) gray += levelDistance(left.gray[i], right.gray[i]);
    std::int64_t colour = 0;
    for (std::size_t i = 0; i < colourImageSize; ++i) colour += levelDistance(left.colour[i], right.colour[i]);
    return gray <= stillScenesApart * static_cast<std::int64_t>(grayImageSize) &&
           colour <= stillScenesApart * static_cast<std::int64_t>(colourImageSize);
}

namespace {
// A copy's saturation moves colours from gray by half to double, and one factor explains a vivid
// copy's chroma departures but for a residual of at most this share of them, while
// things of another hue leave most of theirs.
constexpr double leastColourGain = 0.5;
constexpr double mostColourGain = 2.0;
constexpr double mostUnexplainedColour = 0.25;
} // namespace

double colourDepartureGain(const std::vector<const FrameHash*>& leftFrames, const StillScene& leftStill,
                           const std::vector<const FrameHash*>& rightFrames, const StillScene& rightStill) {
    double both = 0;
    double rightSquared = 0;
    double leftSquared = 0;
    for (std::size_t k = 0; k < leftFrames.size() && k < rightFrames.size(); ++k) {
        const std::uint8_t* colourA = leftFrames[k]->colourBytes->data();
        const std::uint8_t* colourB = rightFrames[k]->colourBytes->data();
        for (std::size_t i = 0; i < 2 * colourCells; ++i) {
            const double a = int{colourA[i]} - int{leftStill.colour[i]};
            const double b = int{colourB[i]} - int{rightStill.colour[i]};
            both += a * b;
            rightSquared += b * b;
            leftSquared += a * a;
        }
    }
    if (rightSquared <= 0 || leftSquared <= 0) return 1;
    const double gain = both / rightSquared;
    // The left departures' squares less what the factor explains of them.
    const double unexplained = leftSquared - gain * both;
    if (gain < leastColourGain || gain > mostColourGain || unexplained > mostUnexplainedColour * leftSquared) return 1;
    return gain;
}

bool thingLooksOtherwise(const FrameHash& left, const StillScene& leftStill, const FrameHash& right,
                         const StillScene& rightStill, std::optional<double> rightColourGain) {
    // One frame's departures from its still scene: of each gray pixel, and of each cell's two chroma.
    struct Departures {
        std::array<int, grayImageSize> gray{};
        std::array<std::array<int, 2>, colourCells> chroma{};
        std::array<bool, grayImageSize> shown{}; // the pixel, or its cell's colour, departs noticeably
        int plain = 0;                           // pixels departing plainly
    };
    const auto departuresOf = [](const FrameHash& frame, const StillScene& still) {
        Departures d;
        const std::uint8_t* gray = frame.grayBytes->data();
        const std::uint8_t* colour = frame.colourBytes->data();
        for (std::size_t cell = 0; cell < colourCells; ++cell) {
            for (std::size_t c = 0; c < 2; ++c) d.chroma[cell][c] = int{colour[c * colourCells + cell]} - int{still.colour[c * colourCells + cell]};
        }
        for (std::size_t i = 0; i < grayImageSize; ++i) {
            d.gray[i] = int{gray[i]} - int{still.gray[i]};
            const auto& chroma = d.chroma[cellOf(i)];
            d.shown[i] = std::abs(d.gray[i]) > departureLevel || std::abs(chroma[0]) + std::abs(chroma[1]) >= thingChroma;
            d.plain += std::abs(d.gray[i]) > plainDeparture ? 1 : 0;
        }
        return d;
    };
    const Departures a = departuresOf(left, leftStill);
    const Departures b = departuresOf(right, rightStill);
    if (a.plain > mostDepartingPixels || b.plain > mostDepartingPixels) return false;
    const std::uint8_t* grayA = left.grayBytes->data();
    const std::uint8_t* grayB = right.grayBytes->data();
    // Above burned-in words low in the picture, other words in each (as movingPartsAgree finds them).
    const auto above = static_cast<std::size_t>(wordsTop(grayA, grayB) * pictureSide);

    // Each patch of pixels where either frame departs, eight neighbours apart at most, in turn.
    std::array<bool, grayImageSize> seen{};
    std::vector<std::size_t> patch;
    for (std::size_t seed = 0; seed < above; ++seed) {
        if (seen[seed] || !(a.shown[seed] || b.shown[seed])) continue;
        patch.assign(1, seed);
        seen[seed] = true;
        // The patch and the pixels around it, and the cells under them.
        std::array<bool, grayImageSize> around{};
        std::array<bool, colourCells> cells{};
        bool leftShows = false;
        bool rightShows = false;
        for (std::size_t k = 0; k < patch.size(); ++k) {
            const std::size_t i = patch[k];
            leftShows = leftShows || a.shown[i];
            rightShows = rightShows || b.shown[i];
            const int x = static_cast<int>(i % pictureSide);
            const int y = static_cast<int>(i / pictureSide);
            for (int row = std::max(0, y - 1); row <= std::min(pictureSide - 1, y + 1); ++row) {
                for (int column = std::max(0, x - 1); column <= std::min(pictureSide - 1, x + 1); ++column) {
                    const auto j = static_cast<std::size_t>(row * pictureSide + column);
                    around[j] = true;
                    cells[cellOf(j)] = true;
                    if (!seen[j] && j < above && (a.shown[j] || b.shown[j])) {
                        seen[j] = true;
                        patch.push_back(j);
                    }
                }
            }
        }
        if (!leftShows || !rightShows) continue;
        // Elsewhere the two frames show one picture, to within noise.
        const int elsewhere = countPixels([&](std::size_t i) { return !around[i] && levelDistance(grayA[i], grayB[i]) > 2 * noiseLevel; });
        if (elsewhere > fewestForegroundPixels) continue;
        int leftGray = 0;
        int rightGray = 0;
        for (std::size_t i = 0; i < grayImageSize; ++i) {
            if (!around[i]) continue;
            leftGray += a.gray[i];
            rightGray += b.gray[i];
        }
        const int grayApart = std::abs(leftGray - rightGray);
        if (grayApart >= otherThingLevels && otherThingShare * grayApart >= std::max(std::abs(leftGray), std::abs(rightGray)))
            return true;
        if (!rightColourGain) continue;
        std::array<int, 2> leftChroma{};
        std::array<int, 2> rightChroma{};
        for (std::size_t cell = 0; cell < colourCells; ++cell) {
            if (!cells[cell]) continue;
            for (std::size_t c = 0; c < 2; ++c) {
                leftChroma[c] += a.chroma[cell][c];
                rightChroma[c] += static_cast<int>(std::lround(*rightColourGain * b.chroma[cell][c]));
            }
        }
        const int chromaApart = std::abs(leftChroma[0] - rightChroma[0]) + std::abs(leftChroma[1] - rightChroma[1]);
        const int larger = std::max(std::abs(leftChroma[0]) + std::abs(leftChroma[1]), std::abs(rightChroma[0]) + std::abs(rightChroma[1]));
        if (chromaApart >= otherThingChroma && otherThingChromaShare * chromaApart >= larger) return true;
    }
    return false;
}

} // namespace veradon::frames
