/*
 * Reduces a frame to a hash, a small gray picture with its statistics, and a colour picture, and
 * tells black bars from picture. Both phash overloads make the gray picture once and settle on a
 * rectangle, one from the frame's own probe and the other from the bars handed in, then pass
 * image, gray picture and rectangle to hashed, which does the rest. The bar tests compare sums
 * with integers, so no rounding decides where a bar ends.
 */
#include "core/media/ImageHasher.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/media/VisualFingerprintError.hpp"
#include "platform/image/AreaAverage.hpp"
#include "platform/image/Luma.hpp"
#include "platform/image/PixelRect.hpp"

namespace veradon {

namespace {

constexpr int kProbe = ImageHasher::kProbeSize;
static_assert(BarCrop::kGridSize == kProbe, "a video's bars are judged on the frames' probes");
constexpr int kPicture = ImageHasher::kPictureSize;
constexpr std::size_t kPixels = std::size_t{kPicture} * kPicture;
constexpr int kColour = ImageHasher::kColourSize;
constexpr std::size_t kColourCells = std::size_t{kColour} * kColour;
constexpr std::size_t kLowFrequencies = 8;
// A probe row or column is bright when its mean exceeds 10, i.e. its sum of 64 bytes exceeds 640.
constexpr unsigned kBrightSum = 10 * kProbe;

// The limits apply to the size asked for, not to the image's own, which need only be non-empty: a
// 10 × 10 image may still be stretched to 64 × 64.
bool canRender(const Bitmap& image, int width, int height) {
    return !image.empty() && width >= 1 && height >= 1 && width <= Bitmap::kMaxDimension &&
           height <= Bitmap::kMaxDimension;
}

// First and last index whose sum is bright, or nothing when none is.
std::optional<std::pair<int, int>> brightRange(const std::array<unsigned, kProbe>& sums) {
    int first = -1;
    int last = -1;
    for (int i = 0; i < kProbe; ++i) {
        if (sums[static_cast<std::size_t>(i)] > kBrightSum) {
            // The first index stays put while the last moves on, so dark lines between bright ones
            // count as picture: bright sums at 5 and 60 alone give 5 to 60.
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return std::nullopt;
    return std::pair{first, last};
}

// The part of a gray picture to keep, decided on its 64 × 64 probe; nothing when it stays whole.
std::optional<PixelRect> barFreeRect(const Bitmap& gray) {
    if (!canRender(gray, kProbe, kProbe)) return std::nullopt;
    const Bitmap probe = image::areaAverageResized(gray, kProbe, kProbe);
    std::array<unsigned, kProbe> rowSums{};
    std::array<unsigned, kProbe> columnSums{};
    for (int y = 0; y < kProbe; ++y) {
        const std::uint8_t* row = probe.row(y);
        for (int x = 0; x < kProbe; ++x) {
            // One pass fills both sets of sums; the largest possible, 64 × 255 = 16,320, fits
            // easily.
            rowSums[static_cast<std::size_t>(y)] += row[x];
            columnSums[static_cast<std::size_t>(x)] += row[x];
        }
    }
    const auto rows = brightRange(rowSums);
    const auto columns = brightRange(columnSums);
    // One direction can be bright without the other: a single white column has mean 255, yet adds
    // just 255 to each row sum, below the 640 needed, so no row is bright and the picture stays
    // whole.
    if (!rows || !columns) return std::nullopt;
    const int keptRows = rows->second - rows->first + 1;
    const int keptColumns = columns->second - columns->first + 1;
    // Fractions of 64: above one half means more than 32; below 0.98 means at most 62 (62.72).
    const auto aboveHalf = [](int kept) { return 2 * kept > kProbe; };
    const auto belowLimit = [](int kept) { return 100 * kept < 98 * kProbe; };
    // At least 33 of the 64 cells must remain in both directions, so a small bright patch in a
    // dark scene is not taken for the picture between bars.
    if (!aboveHalf(keptRows) || !aboveHalf(keptColumns)) return std::nullopt;
    // One direction with enough loss is sufficient, and the cut then follows both ranges. With
    // rows 8 to 55 and columns 0 to 62 bright, 48 rows pass the limit and 63 columns do not, yet
    // the last column goes too.
    if (!belowLimit(keptRows) && !belowLimit(keptColumns)) return std::nullopt;
    return image::gridCellsRect(gray.width(), gray.height(), kProbe, kProbe, columns->first, columns->second,
                                rows->first, rows->second);
}

// The chroma of each cell of a kColour × kColour grid over an RGB image: blue differences, then red
// differences. Chroma is linear in red, green and blue, so the chroma of the cell's mean colour is the
// mean of its pixels' chroma, up to the rounding of the mean.
std::vector<std::uint8_t> colourPicture(const Bitmap& rgb) {
    const Bitmap cells = image::areaAverageResized(rgb, kColour, kColour);
    std::vector<std::uint8_t> chroma(2 * kColourCells);
    const std::uint8_t* pixel = cells.data();
    // Steps three bytes per cell straight through the data, so the image must be RGB; hashed
    // checks the format before calling. Cell 17 (second row, second column) puts its blue
    // difference at 17 and its red one at 256 + 17 = 273.
    for (std::size_t i = 0; i < kColourCells; ++i, pixel += 3) {
        chroma[i] = image::chromaBlue(pixel[0], pixel[1], pixel[2]);
        chroma[kColourCells + i] = image::chromaRed(pixel[0], pixel[1], pixel[2]);
    }
    return chroma;
}

} // namespace

std::vector<std::uint8_t> ImageHasher::grayscaleBytes(const Bitmap& image, int width, int height) {
    if (!canRender(image, width, height)) throw VisualFingerprintError::imageCouldNotBeRead();
    return image::areaAverageResized(image::grayscale(image), width, height).bytes();
}

// The bars are judged on a gray copy, but the cut is made in the image as given.
std::optional<Bitmap> ImageHasher::cropBlackBars(const Bitmap& image) {
    if (image.empty()) return std::nullopt;
    const auto rect = barFreeRect(image::grayscale(image));
    if (!rect) return std::nullopt;
    return image.cropped(*rect);
}

std::optional<PictureBounds> ImageHasher::pictureBounds(const Bitmap& gray) {
    // The loops below read one byte per pixel, which holds for gray8 alone.
    if (gray.empty() || gray.format() != PixelFormat::gray8) return std::nullopt;
    const int width = gray.width();
    const int height = gray.height();
    std::vector<std::uint64_t> rowSums(static_cast<std::size_t>(height));
    std::vector<std::uint64_t> columnSums(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = gray.row(y);
        std::uint64_t sum = 0;
        for (int x = 0; x < width; ++x) {
            sum += row[x];
            columnSums[static_cast<std::size_t>(x)] += row[x];
        }
        rowSums[static_cast<std::size_t>(y)] = sum;
    }
    // First and last index whose mean exceeds 10; nothing when none does.
    const auto bright = [](const std::vector<std::uint64_t>& sums, std::uint64_t count) -> std::optional<std::pair<int, int>> {
        // Multiplying the limit avoids a division: in a row of 320 pixels the sum must exceed
        // 3,200.
        const auto isBright = [&](std::uint64_t sum) { return sum > 10 * count; };
        const auto first = std::find_if(sums.begin(), sums.end(), isBright);
        if (first == sums.end()) return std::nullopt;
        // The forward search has found a bright sum, so this one from the end cannot fail. The
        // distance to rend counts the entries up to and including the hit, hence the 1 taken off:
        // for index 89 it is 90.
        const auto last = std::find_if(sums.rbegin(), sums.rend(), isBright);
        return std::pair{static_cast<int>(first - sums.begin()), static_cast<int>(sums.rend() - last) - 1};
    };
    // A row's sum has one value per column and a column's one per row, so the counts are crossed.
    const auto rows = bright(rowSums, static_cast<std::uint64_t>(width));
    const auto columns = bright(columnSums, static_cast<std::uint64_t>(height));
    if (!rows || !columns) return std::nullopt;
    const int keptRows = rows->second - rows->first + 1;
    const int keptColumns = columns->second - columns->first + 1;
    if (2 * keptRows <= height || 2 * keptColumns <= width) return std::nullopt;
    // The far edges lie one past the last bright line. With rows 30 to 209 of 240 bright, top is
    // 0.125 and bottom 210 / 240 = 0.875; a frame without bars gives 0 and 1.
    return PictureBounds{static_cast<double>(columns->first) / width, static_cast<double>(rows->first) / height,
                         static_cast<double>(columns->second + 1) / width, static_cast<double>(rows->second + 1) / height};
}

Bitmap ImageHasher::barProbe(const Bitmap& image) {
    if (!canRender(image, kProbe, kProbe)) return Bitmap();
    return image::areaAverageResized(image::grayscale(image), kProbe, kProbe);
}

ImageHashResult ImageHasher::phash(const Bitmap& image) const {
    if (!canRender(image, kPicture, kPicture)) throw VisualFingerprintError::imageCouldNotBeRead();
    // Luma is taken per source pixel once; cropping the gray picture equals graying the cropped frame.
    const Bitmap gray = image::grayscale(image);
    return hashed(image, gray, barFreeRect(gray));
}

ImageHashResult ImageHasher::phash(const Bitmap& image, const BarCrop& bars) const {
    if (!canRender(image, kPicture, kPicture)) throw VisualFingerprintError::imageCouldNotBeRead();
    const Bitmap gray = image::grayscale(image);
    // Stays empty when the bars given are whole, so the frame is then hashed uncut even if it
    // shows dark edges of its own.
    std::optional<PixelRect> rect;
    if (!bars.isWhole()) {
        rect = image::gridCellsRect(gray.width(), gray.height(), BarCrop::kGridSize, BarCrop::kGridSize, bars.firstColumn,
                                    bars.lastColumn, bars.firstRow, bars.lastRow);
    }
    return hashed(image, gray, rect);
}

// The rectangle is applied to both bitmaps, so they must have the same dimensions.
ImageHashResult ImageHasher::hashed(const Bitmap& image, const Bitmap& gray, const std::optional<PixelRect>& rect) const {
    const Bitmap picture = image::areaAverageResized(rect ? gray.cropped(*rect) : gray, kPicture, kPicture);

    ImageHashResult result;
    result.grayBytes = picture.bytes();
    // Measured on the uncut gray picture, since the bounds are fractions of the whole frame,
    // whatever rectangle the hash uses.
    result.picture = pictureBounds(gray);
    if (image.format() == PixelFormat::rgb24) result.colourBytes = colourPicture(rect ? image.cropped(*rect) : image);

    // Mean and variance exactly in integers, rounded once to float:
    // mean = S / 1024, variance = (1024 · Σp² − S²) / 1024².
    std::int64_t sum = 0;
    // 64 bits are needed: for an all-white picture 1024 · Σp² is 68,183,654,400. Half black and
    // half white gives mean 127.5 and variance 16,256.25.
    std::int64_t sumOfSquares = 0;
    for (const std::uint8_t value : result.grayBytes) {
        sum += value;
        sumOfSquares += std::int64_t{value} * value;
    }
    const auto count = static_cast<std::int64_t>(kPixels);
    result.lumaMean = static_cast<float>(static_cast<double>(sum) / static_cast<double>(count));
    result.lumaVariance =
        static_cast<float>(static_cast<double>(count * sumOfSquares - sum * sum) / static_cast<double>(count * count));

    // Separable 2-D DCT-II; only the 8 × 8 lowest frequencies are kept, so each pass computes just those.
    std::array<double, kPixels> pixels{};
    std::transform(result.grayBytes.begin(), result.grayBytes.end(), pixels.begin(),
                   [](std::uint8_t value) { return static_cast<double>(value); });
    std::array<double, kPicture * kLowFrequencies> rowCoefficients{};
    for (std::size_t y = 0; y < kPicture; ++y) {
        // Horizontal pass: each row's 32 pixels become 8 coefficients, stored side by side.
        dct_.transform(pixels.data() + y * kPicture, 1, rowCoefficients.data() + y * kLowFrequencies, 1,
                       kLowFrequencies);
    }
    std::array<double, kLowFrequencies * kLowFrequencies> coefficients{};
    for (std::size_t u = 0; u < kLowFrequencies; ++u) {
        // Vertical pass: column u is read and written with a stride of 8, so vertical frequency v
        // lands at 8v + u, the order the hash bits follow.
        dct_.transform(rowCoefficients.data() + u, kLowFrequencies, coefficients.data() + u, kLowFrequencies,
                       kLowFrequencies);
    }

    // Sorts a copy, because the bit numbers depend on the coefficients' original places.
    auto sorted = coefficients;
    std::sort(sorted.begin(), sorted.end());
    // The upper of the two middle values. As the test below is strict, at most 31 bits are set,
    // and coefficients equal to the median leave theirs at 0.
    const double median = sorted[32];
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        if (coefficients[i] > median) result.hash |= std::uint64_t{1} << i;
    }
    return result;
}

} // namespace veradon
