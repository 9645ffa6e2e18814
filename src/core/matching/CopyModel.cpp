#include "core/matching/CopyModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/matching/FrameComparison.hpp"
#include "core/matching/RobustSpread.hpp"

namespace veradon {

namespace {

using frames::madToSpread;
using frames::median;

constexpr int side = frames::grayImageSide;
constexpr int cellSide = static_cast<int>(frames::colourImageSide);
constexpr std::size_t cells = frames::colourImageSide * frames::colourImageSide;
// The rows below these (the lowest quarter) hold burned-in subtitles, which a copy may add.
constexpr int captionTop = side * 3 / 4;
constexpr int captionCellTop = cellSide * 3 / 4;
// The least noise assumed, in levels: what rounding and a re-encode leave of a clean picture.
constexpr double grayNoiseFloor = 2.0;
constexpr double colourNoiseFloor = 3.0;
// A pixel, or a cell, stands out from a copy's noise beyond this many times its spread, and beyond
// this many levels at least: well above what compression leaves at an edge a pixel off.
constexpr double noiseSpreads = 6.0;
constexpr double leastGrayExcess = 20.0;
constexpr double leastColourExcess = 24.0;
// Broad shading is judged over blocks of this many pixels a side, each block's mean level against
// the other side's block moved by up to shadingShift pixels each way. A block's mean stands out from
// a copy's noise beyond noiseSpreads times the spread its noise leaves in a mean of so many pixels,
// and beyond this many levels at least: what compression's banding leaves of a smooth picture's mean.
constexpr int shadingBlock = 4;
constexpr int shadingShift = 1;
constexpr double leastShadingExcess = 5.0;
// A difference of shading is broad, not a thing's edge or a patch a copy's compression left: it
// shows over at least this many blocks each way.
constexpr int fewestShadingBlocks = 3;
// A pair unexplained over more than this many pixels, or cells, shows other pictures (a cut seen a
// frame apart, a damaged or flashed sample), not a thing of its own: a quarter of the picture above
// the caption band.
constexpr int mostPixelsOfAThing = side * captionTop / 4;
constexpr int mostCellsOfAThing = cellSide * captionCellTop / 4;
// A cell shows a colour of its own where its chroma lie this far from gray (both together): a logo
// or a box drawn in white over one copy takes the colour out of what lies beneath.
constexpr int ownColour = 12;
// Two chroma of one hue, the one's departure from gray pointing within this cosine of the other's,
// differ in saturation alone: a half-transparent white logo over one copy leaves the colours beneath
// it paler, another colour matrix makes them a little paler or stronger. A thing of another colour
// has another hue.
constexpr double oneHueCosine = 0.9;
// The fewest pairs of their own that make two videos different, and the least share of the pairs
// with pictures they must make up: a damaged or flashed sample now and then is not a video of its
// own.
constexpr int fewestPairsOfTheirOwn = 3;
constexpr int pairsPerPairOfTheirOwn = 4;

bool bothPictures(const CopyModel::Pair& pair) {
    return frames::hasGrayImage(*pair.left) && frames::hasGrayImage(*pair.right);
}

bool bothColours(const CopyModel::Pair& pair) {
    return bothPictures(pair) && frames::hasColourImage(*pair.left) && frames::hasColourImage(*pair.right);
}

// Whether the chroma of `cell` in two colour pictures have one hue (oneHueCosine).
bool oneHue(const std::array<std::array<double, cells>, 2>& left, const std::array<std::array<double, cells>, 2>& right, std::size_t cell) {
    const double leftBlue = left[0][cell] - 128;
    const double leftRed = left[1][cell] - 128;
    const double rightBlue = right[0][cell] - 128;
    const double rightRed = right[1][cell] - 128;
    const double lengths = std::hypot(leftBlue, leftRed) * std::hypot(rightBlue, rightRed);
    return lengths > 0 && (leftBlue * rightBlue + leftRed * rightRed) >= oneHueCosine * lengths;
}

// Whether `cell` of `from` lies, within `limit` (both chroma together), on a blend of two
// neighbouring cells of `around` within `radius` cells of it, stretched up to twice beyond the
// first: what a thin thing shows, spread over two cells, where a shift of half a cell puts it
// within one. A picture held a frame earlier shows a moving line or edge at another phase of the
// cells: pure in one cell where the other picture shows it half mixed with what lies beside it in
// two, or the other way round. A thing of another hue lies off the blends of what the other
// picture shows around it.
bool onAStretchedBlend(const std::array<std::array<double, cells>, 2>& from,
                       const std::array<std::array<double, cells>, 2>& around, int x, int y, int radius, double limit) {
    const auto at = [](int cx, int cy) { return static_cast<std::size_t>(cy * cellSide + cx); };
    const std::size_t cell = at(x, y);
    const double blue = from[0][cell];
    const double red = from[1][cell];
    const int lowestY = std::max(0, y - radius);
    const int highestY = std::min(cellSide - 1, y + radius);
    const int lowestX = std::max(0, x - radius);
    const int highestX = std::min(cellSide - 1, x + radius);
    for (int qy = lowestY; qy <= highestY; ++qy) {
        for (int qx = lowestX; qx <= highestX; ++qx) {
            const std::size_t q = at(qx, qy);
            for (int py = std::max(lowestY, qy - 1); py <= std::min(highestY, qy + 1); ++py) {
                for (int px = std::max(lowestX, qx - 1); px <= std::min(highestX, qx + 1); ++px) {
                    const std::size_t p = at(px, py);
                    // The point of the segment from q through p, stretched to twice, nearest the cell.
                    const double stepBlue = around[0][p] - around[0][q];
                    const double stepRed = around[1][p] - around[1][q];
                    const double length = stepBlue * stepBlue + stepRed * stepRed;
                    const double share =
                        length > 0 ? std::clamp(((blue - around[0][q]) * stepBlue + (red - around[1][q]) * stepRed) / length, 0.0, 2.0)
                                   : 0.0;
                    if (std::fabs(blue - around[0][q] - share * stepBlue) + std::fabs(red - around[1][q] - share * stepRed) <= limit)
                        return true;
                }
            }
        }
    }
    return false;
}

// How far `level` lies outside the levels `others` shows within `radius` pixels of (x, y), signed:
// above them positive, below them negative.
int beyondAround(int level, const std::uint8_t* others, int x, int y, int radius) {
    int lowest = 255;
    int highest = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= side) continue;
        for (int dx = -radius; dx <= radius; ++dx) {
            const int nx = x + dx;
            if (nx < 0 || nx >= side) continue;
            lowest = std::min(lowest, int{others[ny * side + nx]});
            highest = std::max(highest, int{others[ny * side + nx]});
        }
    }
    return level > highest ? level - highest : level < lowest ? level - lowest : 0;
}

// The curve taking `from` levels to `to` levels over `pairs`: for each `from` level, the median of
// the `to` levels at the pixels showing it, then made never falling by pooling neighbouring levels
// that fall (weighted by their pixels), and carried over the levels no pixel shows.
std::array<std::uint8_t, 256> fittedCurve(const std::vector<CopyModel::Pair>& pairs) {
    std::array<std::uint8_t, 256> curve{};
    for (std::size_t level = 0; level < curve.size(); ++level) curve[level] = static_cast<std::uint8_t>(level);
    std::vector<std::array<std::uint32_t, 256>> histograms(256, std::array<std::uint32_t, 256>{});
    for (const CopyModel::Pair& pair : pairs) {
        if (!bothPictures(pair)) continue;
        const std::uint8_t* left = pair.left->grayBytes->data();
        const std::uint8_t* right = pair.right->grayBytes->data();
        for (std::size_t i = 0; i < captionTop * side; ++i) ++histograms[right[i]][left[i]];
    }
    struct Block {
        double level;
        double weight;
        int first;
    };
    std::vector<Block> blocks;
    for (int level = 0; level < 256; ++level) {
        const auto& histogram = histograms[static_cast<std::size_t>(level)];
        std::uint64_t count = 0;
        for (const std::uint32_t n : histogram) count += n;
        if (count == 0) continue;
        std::uint64_t seen = 0;
        int middle = 0;
        while ((seen += histogram[static_cast<std::size_t>(middle)]) * 2 < count) ++middle;
        blocks.push_back({static_cast<double>(middle), static_cast<double>(count), level});
        while (blocks.size() > 1 && blocks[blocks.size() - 2].level > blocks.back().level) {
            const Block merged = blocks.back();
            blocks.pop_back();
            Block& before = blocks.back();
            before.level = (before.level * before.weight + merged.level * merged.weight) / (before.weight + merged.weight);
            before.weight += merged.weight;
        }
    }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const int from = b == 0 ? 0 : blocks[b].first;
        const int to = b + 1 == blocks.size() ? 255 : blocks[b + 1].first - 1;
        for (int level = from; level <= to; ++level)
            curve[static_cast<std::size_t>(level)] = static_cast<std::uint8_t>(std::lround(std::clamp(blocks[b].level, 0.0, 255.0)));
    }
    return curve;
}

// The absolute residuals of the pixels above the caption band, the right side's levels taken
// through `curve`.
std::vector<double> grayResiduals(const std::vector<CopyModel::Pair>& pairs, const std::array<std::uint8_t, 256>& curve) {
    std::vector<double> residuals;
    for (const CopyModel::Pair& pair : pairs) {
        if (!bothPictures(pair)) continue;
        const std::uint8_t* left = pair.left->grayBytes->data();
        const std::uint8_t* right = pair.right->grayBytes->data();
        for (std::size_t i = 0; i < captionTop * side; ++i) residuals.push_back(std::abs(int{left[i]} - int{curve[right[i]]}));
    }
    return residuals;
}

// The spread of the residual's pixel noise, from the differences of the residuals of pixels side by
// side above the caption band: a difference that is broad and smooth (another shading) cancels out of
// them, where a copy's noise does not, so it does not pass for noise.
double detailNoiseOf(const std::vector<CopyModel::Pair>& pairs, const std::array<std::uint8_t, 256>& curve) {
    std::vector<double> steps;
    for (const CopyModel::Pair& pair : pairs) {
        if (!bothPictures(pair)) continue;
        const std::uint8_t* left = pair.left->grayBytes->data();
        const std::uint8_t* right = pair.right->grayBytes->data();
        const auto residual = [&](std::size_t i) { return int{left[i]} - int{curve[right[i]]}; };
        for (std::size_t y = 0; y < captionTop; ++y) {
            for (std::size_t x = 0; x + 1 < side; ++x) {
                const std::size_t i = y * side + x;
                steps.push_back(std::abs(residual(i + 1) - residual(i)));
            }
        }
    }
    return madToSpread * median(steps) / std::sqrt(2.0);
}

constexpr double blockPixels = shadingBlock * shadingBlock;

// The sum of the levels of the block of shadingBlock pixels a side whose top left pixel is
// (`first`, `top`), moved by (`dx`, `dy`) but kept within the picture above the caption band.
int blockSum(const std::uint8_t* picture, int first, int top, int dx, int dy) {
    const int column = std::clamp(first + dx, 0, side - shadingBlock);
    const int upper = std::clamp(top + dy, 0, captionTop - shadingBlock);
    int sum = 0;
    for (int y = upper; y < upper + shadingBlock; ++y) {
        for (int x = column; x < column + shadingBlock; ++x) sum += picture[y * side + x];
    }
    return sum;
}

// The mean levels of the blocks of shadingBlock pixels a side above the caption band, row by row.
using BlockMeans = std::array<double, (side / shadingBlock) * (captionTop / shadingBlock)>;
BlockMeans blockMeans(const std::uint8_t* picture) {
    BlockMeans means{};
    std::size_t block = 0;
    for (int top = 0; top + shadingBlock <= captionTop; top += shadingBlock) {
        for (int first = 0; first < side; first += shadingBlock) means[block++] = blockSum(picture, first, top, 0, 0) / blockPixels;
    }
    return means;
}

// Whether no block of two pictures' block means lies more than `threshold` levels apart.
bool withinOfEachOther(const BlockMeans& one, const BlockMeans& other, double threshold) {
    for (std::size_t block = 0; block < one.size(); ++block) {
        if (std::fabs(one[block] - other[block]) > threshold) return false;
    }
    return true;
}

// Blocks of broad shading of their own: how many blocks (of shadingBlock pixels a side, above the
// caption band) of `left` lie more than `threshold` levels lighter in their mean than those of
// `right` do moved by up to `radius` pixels each way, and the left moved so too, and how many lie
// so much darker. A picture a fraction of a pixel off stays within that range.
std::pair<int, int> shadingBeyond(const std::uint8_t* left, const std::uint8_t* right, int radius, double threshold) {
    std::pair<int, int> found;
    for (int top = 0; top + shadingBlock <= captionTop; top += shadingBlock) {
        for (int first = 0; first < side; first += shadingBlock) {
            const int sumLeft = blockSum(left, first, top, 0, 0);
            const int sumRight = blockSum(right, first, top, 0, 0);
            std::pair<int, int> rangeLeft{sumLeft, sumLeft};
            std::pair<int, int> rangeRight{sumRight, sumRight};
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int movedLeft = blockSum(left, first, top, dx, dy);
                    const int movedRight = blockSum(right, first, top, dx, dy);
                    rangeLeft = {std::min(rangeLeft.first, movedLeft), std::max(rangeLeft.second, movedLeft)};
                    rangeRight = {std::min(rangeRight.first, movedRight), std::max(rangeRight.second, movedRight)};
                }
            }
            const double lighter = std::min(sumLeft - rangeRight.second, rangeLeft.first - sumRight) / blockPixels;
            const double darker = std::min(rangeRight.first - sumLeft, sumRight - rangeLeft.second) / blockPixels;
            if (lighter > threshold) ++found.first;
            if (darker > threshold) ++found.second;
        }
    }
    return found;
}

// The gray picture of a right frame, its levels taken through `curve`.
frames::GrayPicture mappedGray(const FrameHash& right, const std::array<std::uint8_t, 256>& curve) {
    frames::GrayPicture mapped{};
    for (std::size_t i = 0; i < mapped.size(); ++i) mapped[i] = curve[(*right.grayBytes)[i]];
    return mapped;
}

// Whether both pictures of pair `k` of `pairs` (`left`, and `right` through `curve`) stay still
// across a held frame: the block means of each lie within `threshold` of those of its own side in
// the pairs before and after it (those with both pictures, at least one). A picture that stays put
// from one sample to the next shows the same picture a frame before, where a pan or a thing moving
// over it may move its broad shading by more than a pixel within a frame.
bool stillAcrossAHeldFrame(const std::vector<CopyModel::Pair>& pairs, std::size_t k, const std::uint8_t* left,
                           const std::uint8_t* right, const std::array<std::uint8_t, 256>& curve, double threshold) {
    const BlockMeans leftMeans = blockMeans(left);
    const BlockMeans rightMeans = blockMeans(right);
    int neighbours = 0;
    for (const std::ptrdiff_t step : {-1, 1}) {
        const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(k) + step;
        if (n < 0 || n >= std::ssize(pairs)) continue;
        const CopyModel::Pair& beside = pairs[static_cast<std::size_t>(n)];
        if (!bothPictures(beside)) continue;
        if (!withinOfEachOther(leftMeans, blockMeans(beside.left->grayBytes->data()), threshold) ||
            !withinOfEachOther(rightMeans, blockMeans(mappedGray(*beside.right, curve).data()), threshold))
            return false;
        ++neighbours;
    }
    return neighbours > 0;
}

// How many of `residuals` lie beyond what any copy's noise leaves.
std::ptrdiff_t beyondNoise(const std::vector<double>& residuals) {
    return std::count_if(residuals.begin(), residuals.end(), [](double residual) { return residual > leastGrayExcess; });
}

} // namespace

// The model is fitted both ways, and the side whose levels the curve takes is the one that leaves
// fewer pixels beyond any copy's noise: a copy that shows something over the other (a logo, a broken
// sample) has levels nothing in the other shows, which a curve from that side would bend to, where
// at every level of the other side what it adds is a few pixels among many. Where both ways leave as
// many (none, over pale pictures), nothing tells from which side a copy's change is undone, and the
// way that leaves more pairs of their own is kept: the verdict must not depend on which of the two
// videos is named first, and a wrong "same" costs a file.
CopyModel::CopyModel(std::vector<Pair> pairs) {
    std::vector<Pair> turned = pairs;
    for (Pair& pair : turned) std::swap(pair.left, pair.right);
    CopyModel asGiven(std::move(pairs), false);
    CopyModel turnedRound(std::move(turned), true);
    // The colour is fitted for the way kept, and for both only where the pairs of their own decide.
    if (turnedRound.pixelsBeyondNoise_ != asGiven.pixelsBeyondNoise_) {
        *this = std::move(turnedRound.pixelsBeyondNoise_ < asGiven.pixelsBeyondNoise_ ? turnedRound : asGiven);
        fitColour();
        return;
    }
    asGiven.fitColour();
    turnedRound.fitColour();
    *this = std::move(turnedRound.pairsOfTheirOwn() > asGiven.pairsOfTheirOwn() ? turnedRound : asGiven);
}

CopyModel::CopyModel(std::vector<Pair> pairs, bool swapped) : pairs_(std::move(pairs)), swapped_(swapped) { fitGray(); }

// The curve taking the right side's levels of the pairs as they stand to the left side's, and the
// noise it leaves: the median absolute residual of all pixels.
void CopyModel::fitGray() {
    curve_ = fittedCurve(pairs_);
    std::vector<double> residuals = grayResiduals(pairs_, curve_);
    pixelsBeyondNoise_ = beyondNoise(residuals);
    grayNoise_ = std::max(grayNoiseFloor, madToSpread * median(residuals));
    detailNoise_ = std::max(grayNoiseFloor, detailNoiseOf(pairs_, curve_));
}

CopyModel::Chroma CopyModel::chromaOf(const FrameHash& frame) {
    const std::uint8_t* colour = frame.colourBytes->data();
    Chroma chroma{};
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t cell = 0; cell < cells; ++cell) chroma[c][cell] = colour[c * cells + cell];
    }
    return chroma;
}

CopyModel::Chroma CopyModel::mappedChromaOf(const FrameHash& right) const {
    Chroma chroma = chromaOf(right);
    for (std::size_t c = 0; c < 2; ++c) {
        for (double& value : chroma[c]) value = colourMap_[c][0] * value + colourMap_[c][1];
    }
    return chroma;
}

namespace {

// How much fine colour a picture holds: the mean over its inner cells and both chroma of how far a
// cell lies from the mean of the eight around it.
double fineColour(const std::array<std::array<double, cells>, 2>& chroma) {
    double sum = 0;
    for (std::size_t c = 0; c < 2; ++c) {
        for (int y = 1; y < cellSide - 1; ++y) {
            for (int x = 1; x < cellSide - 1; ++x) {
                double around = 0;
                for (int ny = y - 1; ny <= y + 1; ++ny)
                    for (int nx = x - 1; nx <= x + 1; ++nx) around += chroma[c][static_cast<std::size_t>(ny * cellSide + nx)];
                const double value = chroma[c][static_cast<std::size_t>(y * cellSide + x)];
                sum += std::fabs(value - (around - value) / 8);
            }
        }
    }
    return sum / (2.0 * (cellSide - 2) * (cellSide - 2));
}

} // namespace

// The colour map, one chroma at a time: first the identity shifted by the median difference, then
// twice by least squares over the cells above the caption band that the map before left within
// its noise, pulled a little toward a gain of one so that a picture of nearly one colour still
// gives one. Each chroma of the left side follows from the same chroma of the right side alone: a
// thing of another colour over a scene of one colour would otherwise be taken for a change of
// colour, the other chroma (or the gray level) rising with it where the thing is. The noise: the
// median residual over all cells, both chroma together.
//
// A smaller copy keeps less fine colour: at a quarter of the size a cell holds a few chroma samples,
// and a thin line of strong colour comes out paler and spread over the cells beside it. The share
// of fine colour the less detailed side lost, over the whole video, is what a cell may lose of the
// range of colours around it on the more detailed side. Two videos of one sharpness lose none.
void CopyModel::fitColour() {
    constexpr std::size_t fittedCells = captionCellTop * frames::colourImageSide;
    std::vector<std::pair<Chroma, Chroma>> chroma;
    for (const Pair& pair : pairs_) {
        if (bothColours(pair)) chroma.emplace_back(chromaOf(*pair.left), chromaOf(*pair.right));
    }
    if (chroma.empty()) return;
    double leftFine = 0;
    double rightFine = 0;
    for (const auto& [left, right] : chroma) {
        leftFine += fineColour(left);
        rightFine += fineColour(right);
    }
    if (std::max(leftFine, rightFine) > 0) lostShare_ = 1.0 - std::min(leftFine, rightFine) / std::max(leftFine, rightFine);
    leftFiner_ = leftFine > rightFine;

    const auto residualOf = [&](const std::pair<Chroma, Chroma>& pair, std::size_t cell) {
        double sum = 0;
        for (std::size_t c = 0; c < 2; ++c)
            sum += std::fabs(pair.first[c][cell] - (colourMap_[c][0] * pair.second[c][cell] + colourMap_[c][1]));
        return sum;
    };
    const auto measureNoise = [&] {
        std::vector<double> residuals;
        for (const auto& pair : chroma) {
            for (std::size_t cell = 0; cell < fittedCells; ++cell) residuals.push_back(residualOf(pair, cell));
        }
        colourNoise_ = std::max(colourNoiseFloor, madToSpread * median(residuals));
    };
    for (std::size_t c = 0; c < 2; ++c) {
        std::vector<double> shifts;
        for (const auto& pair : chroma) {
            for (std::size_t cell = 0; cell < fittedCells; ++cell) shifts.push_back(pair.first[c][cell] - pair.second[c][cell]);
        }
        colourMap_[c] = {1.0, median(shifts)};
    }
    measureNoise();
    for (int round = 0; round < 2; ++round) {
        const double limit = std::max(noiseSpreads * colourNoise_, leastColourExcess);
        // Per chroma: the count, the sums of x, y, x², xy over the cells kept.
        std::array<std::array<double, 5>, 2> sums{};
        for (const auto& pair : chroma) {
            for (std::size_t cell = 0; cell < fittedCells; ++cell) {
                if (residualOf(pair, cell) > limit) continue;
                for (std::size_t c = 0; c < 2; ++c) {
                    const double x = pair.second[c][cell] - 128.0;
                    const double y = pair.first[c][cell] - 128.0;
                    sums[c][0] += 1;
                    sums[c][1] += x;
                    sums[c][2] += y;
                    sums[c][3] += x * x;
                    sums[c][4] += x * y;
                }
            }
        }
        if (sums[0][0] == 0) break;
        for (std::size_t c = 0; c < 2; ++c) {
            const auto [n, sx, sy, sxx, sxy] = sums[c];
            const double pull = 1e-3 * n * 64.0;
            const double gain = (sxy - sx * sy / n + pull) / (sxx - sx * sx / n + pull);
            const double offset = (sy - gain * sx) / n;
            colourMap_[c] = {gain, 128.0 + offset - 128.0 * gain};
        }
        measureNoise();
    }
}

CopyModel::Unexplained CopyModel::unexplained(std::size_t k) const {
    Unexplained found;
    const Pair& pair = pairs_.at(k);
    if (!bothPictures(pair)) return found;
    const int radius = pair.oneMoment ? 1 : 2;
    const std::uint8_t* left = pair.left->grayBytes->data();
    const frames::GrayPicture right = mappedGray(*pair.right, curve_);
    // Whether one picture may be held from a frame before the other's (frames::heldFrameSimilarity).
    // Of two frame rates, samples decoded closer than that may still show pictures a held frame
    // apart: a copy converted to another rate shows at each of its frames the picture of the
    // source's frame before it.
    const double gap = std::fabs(pair.left->time - pair.right->time);
    const bool heldApart = !pair.oneMoment && gap > frames::heldFrameMinGap && gap <= frames::heldFrameMaxGap;
    const bool withinAHeldFrame = !pair.oneMoment && gap <= frames::heldFrameMaxGap;

    // Gray: the signed excess of each pixel beyond the other side's levels around it, then regions
    // of pixels beyond the threshold, connected across their eight neighbours. A region of one
    // pixel counts only at twice the threshold. The outermost pixels are left out: a copy that kept
    // a strip of black bar shows its edge blended with black.
    const double threshold = std::max(noiseSpreads * grayNoise_, leastGrayExcess);
    std::array<int, frames::grayImageSize> excess{};
    int beyond = 0;
    for (int y = 1; y < captionTop; ++y) {
        for (int x = 1; x < side - 1; ++x) {
            const auto i = static_cast<std::size_t>(y * side + x);
            const int leftOut = beyondAround(left[i], right.data(), x, y, radius);
            const int rightOut = -beyondAround(right[i], left, x, y, radius);
            const int strongest = std::abs(leftOut) >= std::abs(rightOut) ? leftOut : rightOut;
            if (std::abs(strongest) <= threshold) continue;
            excess[i] = strongest;
            ++beyond;
        }
    }
    if (beyond > mostPixelsOfAThing) return {};
    std::array<bool, frames::grayImageSize> visited{};
    for (std::size_t start = 0; start < excess.size(); ++start) {
        if (excess[start] == 0 || visited[start]) continue;
        const bool leftBrighter = excess[start] > 0;
        std::vector<std::size_t> region{start};
        visited[start] = true;
        int strongest = 0;
        for (std::size_t n = 0; n < region.size(); ++n) {
            const int x = static_cast<int>(region[n] % side);
            const int y = static_cast<int>(region[n] / side);
            strongest = std::max(strongest, std::abs(excess[region[n]]));
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || nx >= side || ny < 0 || ny >= captionTop) continue;
                    const auto j = static_cast<std::size_t>(ny * side + nx);
                    if (visited[j] || excess[j] == 0 || (excess[j] > 0) != leftBrighter) continue;
                    visited[j] = true;
                    region.push_back(j);
                }
            }
        }
        if (region.size() < 2 && strongest <= 2 * threshold) continue;
        ++(leftBrighter != swapped_ ? found.leftBrighter : found.rightBrighter);
    }

    // Broad shading: blocks whose mean level lies beyond what the copy's noise leaves of a mean over
    // so many pixels, which a difference too faint at any one pixel still shows when it is broad
    // (two pale gradients of other shapes), lighter over a stretch of blocks and darker over another.
    // One way alone, it is what a picture cropped or scaled a little otherwise than the other leaves
    // along its strong edges, or a change of tone the curve did not follow. Only where the two
    // samples show one moment, or up to a held frame apart where both pictures stay still:
    // otherwise a slow pan moves a broad shading by more than a pixel between them.
    const double shadingThreshold = std::max(noiseSpreads * detailNoise_ / shadingBlock, leastShadingExcess);
    if (pair.oneMoment ||
        (withinAHeldFrame && stillAcrossAHeldFrame(pairs_, k, left, right.data(), curve_, shadingThreshold))) {
        const auto [lighter, darker] = shadingBeyond(left, right.data(), shadingShift, shadingThreshold);
        if (std::min(lighter, darker) >= fewestShadingBlocks) {
            ++found.leftBrighter;
            ++found.rightBrighter;
        }
    }

    // Colour: how far each cell's chroma lie outside the range of the other side's (mapped) chroma
    // around it, both ways, where both sides show a colour of their own. A copy's blur or smaller
    // size mixes neighbouring colours, which stays within their range. The outermost cells are
    // left out.
    if (!bothColours(pair)) return found;
    const Chroma leftChroma = chromaOf(*pair.left);
    const Chroma rightChroma = mappedChromaOf(*pair.right);
    const Chroma& finer = leftFiner_ ? leftChroma : rightChroma;
    const int cellRadius = pair.oneMoment ? 1 : 2;
    // How far a cell of `from` lies outside the range of `around` in the cells around it,
    // beyond the share of the finer side's range there that a less detailed copy may lose.
    const auto outsideAround = [&](const Chroma& from, const Chroma& around, int x, int y) {
        double outside = 0;
        for (std::size_t c = 0; c < 2; ++c) {
            double lowest = 1e9;
            double highest = -1e9;
            double finest = 1e9;
            double coarsest = -1e9;
            for (int ny = std::max(0, y - cellRadius); ny <= std::min(cellSide - 1, y + cellRadius); ++ny) {
                for (int nx = std::max(0, x - cellRadius); nx <= std::min(cellSide - 1, x + cellRadius); ++nx) {
                    const auto n = static_cast<std::size_t>(ny * cellSide + nx);
                    lowest = std::min(lowest, around[c][n]);
                    highest = std::max(highest, around[c][n]);
                    finest = std::min(finest, finer[c][n]);
                    coarsest = std::max(coarsest, finer[c][n]);
                }
            }
            const double value = from[c][static_cast<std::size_t>(y * cellSide + x)];
            outside += std::max({0.0, value - highest, lowest - value}) - lostShare_ * (coarsest - finest);
        }
        return outside;
    };
    const double colourThreshold = std::max(noiseSpreads * colourNoise_, leastColourExcess);
    for (int y = 1; y < captionCellTop; ++y) {
        for (int x = 1; x < cellSide - 1; ++x) {
            const auto cell = static_cast<std::size_t>(y * cellSide + x);
            const auto ownColourAt = [&](const Chroma& chroma) {
                return std::fabs(chroma[0][cell] - 128) + std::fabs(chroma[1][cell] - 128) >= ownColour;
            };
            if (!ownColourAt(leftChroma) || !ownColourAt(rightChroma) || oneHue(leftChroma, rightChroma, cell)) continue;
            const auto unexplainedFrom = [&](const Chroma& from, const Chroma& around) {
                return outsideAround(from, around, x, y) > colourThreshold &&
                       !(heldApart && onAStretchedBlend(from, around, x, y, cellRadius, colourThreshold));
            };
            if (unexplainedFrom(leftChroma, rightChroma) || unexplainedFrom(rightChroma, leftChroma))
                ++found.recoloured;
        }
    }
    if (found.recoloured > mostCellsOfAThing) return {};
    return found;
}

int CopyModel::pairsOfTheirOwn() const {
    std::vector<bool> own(pairs_.size(), false);
    for (std::size_t k = 0; k < pairs_.size(); ++k) own[k] = unexplained(k).eachOfItsOwn();
    int counted = 0;
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
        if (!own[k]) continue;
        const bool besideAnother = (k > 0 && own[k - 1]) || (k + 1 < pairs_.size() && own[k + 1]);
        if (pairs_[k].oneMoment || besideAnother) ++counted;
    }
    return counted;
}

bool CopyModel::differentVideos() const {
    const auto withPictures = std::count_if(pairs_.begin(), pairs_.end(), bothPictures);
    const int counted = pairsOfTheirOwn();
    return counted >= fewestPairsOfTheirOwn && counted * pairsPerPairOfTheirOwn >= withPictures;
}

} // namespace veradon
