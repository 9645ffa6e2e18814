#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/model/fingerprint/FrameHash.hpp"

namespace veradon {

// What an everyday copy does to a whole video, fitted over the aligned frame pairs of two
// fingerprints, and what it leaves unexplained. A re-encode, a smaller size, a change of tone or
// colour, bars or a caption band change every picture of a video alike: one monotone curve takes
// one side's gray levels to the other's (whichever way fits better; of two that fit as well, the
// one leaving more unexplained), and one affine map per chroma takes that side's chroma to the
// other's, both fitted over all pairs and all pixels or cells above the caption band. Undone, a
// copy leaves noise everywhere, and the size of that noise is estimated from the residual itself
// (its median, with a floor), for gray and for colour apart, and for gray also from pixel to pixel
// (the differences of neighbouring residuals), which a broad, smooth difference does not raise. Two
// videos that differ in a thing of their own (a ball or shirt of another colour, another line of
// words, a figure on another path) leave regions beyond that noise, and two smooth pictures of
// other shapes (pale gradients) leave broad blocks whose mean levels lie beyond what the noise
// leaves of a mean, each way; either recurs over a stretch of pairs. Broad shading is judged where
// the two samples show one moment, or, at two frame rates, up to a held frame apart
// (frames::heldFrameSimilarity) while each video's picture stays still from sample to sample.
//
// Residuals are judged beyond a shift: a pixel counts only where it lies outside the levels the
// other side shows around it, so that a picture a fraction of a pixel off, a moving edge, or a
// colour edge a smaller copy blurred does not count. Pairs whose two samples may lie apart in time
// allow a wider shift and count only when the pair beside them counts too: what moves has moved on
// between them, where another thing stays another thing. Of pairs decoded a held frame apart
// (frames::heldFrameSimilarity), a cell whose colour lies on a blend of two neighbouring cells of
// the other side, stretched up to twice (a thin line half a cell on, mixed over two cells in one
// picture and within one in the other), does not count either. Pictures are the 32×32 gray and
// 16×16 colour pictures of FrameHash, bars already cut; the outermost pixels and cells (where a
// strip of black bar may remain) and the lowest quarter of the rows (burned-in subtitles) are left
// out.
//
// A model is a value made once for one comparison; reading it is thread-safe.
class CopyModel {
public:
    // One aligned pair, and whether its two samples show one moment of their videos.
    struct Pair {
        const FrameHash* left = nullptr;
        const FrameHash* right = nullptr;
        bool oneMoment = false;
    };

    // What one pair shows beyond the copy's noise: regions each side is the brighter in (broad
    // shading lighter over some blocks and darker over others counting as one each way), and
    // cells of other colours, each side's a colour of its own (not gray) and of
    // another hue than the other's. A pair that differs beyond it over more than a quarter of the
    // picture shows other pictures (a cut seen a frame apart, a broken sample), and shows nothing.
    struct Unexplained {
        int leftBrighter = 0;
        int rightBrighter = 0;
        int recoloured = 0;

        // Whether each video shows something of its own here: regions brighter on each side, or a
        // thing of other colours.
        bool eachOfItsOwn() const { return (leftBrighter > 0 && rightBrighter > 0) || recoloured > 0; }
    };

    // Fits the model over the pairs both of whose frames carry a gray picture (colour over those
    // that carry colour pictures too); other pairs are kept and judged as explained.
    explicit CopyModel(std::vector<Pair> pairs);

    // The fitted gray curve, never falling: for each level of the side it maps (the right one,
    // or the left one where `mapsLeft`), the other side's level.
    const std::array<std::uint8_t, 256>& grayCurve() const { return curve_; }
    bool mapsLeft() const { return swapped_; }
    // The copy's noise, as a spread of residual levels: gray per pixel, colour per cell (both
    // chroma together).
    double grayNoise() const { return grayNoise_; }
    double colourNoise() const { return colourNoise_; }
    // The spread of the residual's gray noise from pixel to pixel, which a broad, smooth difference
    // (another shading) does not raise.
    double detailNoise() const { return detailNoise_; }

    // What pair `k` (in the order given) shows beyond the copy's noise, on its own.
    Unexplained unexplained(std::size_t k) const;
    // How many pairs show, each video, something of its own that the copy cannot explain: a pair
    // showing one moment on its own, a pair further apart only beside another such pair.
    int pairsOfTheirOwn() const;
    // Whether the two videos are different videos: pairs of their own make up at least a quarter
    // of the pairs with pictures, and at least a few.
    bool differentVideos() const;

private:
    // The gray model over `pairs` as they stand, `swapped` telling whether they were turned round;
    // its colour is fitted by fitColour.
    CopyModel(std::vector<Pair> pairs, bool swapped);

    // The pairs, each turned round where the model maps the left side onto the right one.
    std::vector<Pair> pairs_;
    bool swapped_ = false;
    std::array<std::uint8_t, 256> curve_{};
    double grayNoise_ = 0;
    // The spread of the residual's pixel noise, what is left once broad differences are taken out.
    double detailNoise_ = 0;
    // How many pixels the curve leaves beyond any copy's noise.
    std::ptrdiff_t pixelsBeyondNoise_ = 0;

    void fitGray();
    // The two chroma of each cell of a colour picture.
    using Chroma = std::array<std::array<double, 256>, 2>;
    // The colour map: per chroma (blue, red), the gain and the offset of the left chroma over the
    // right one; and the noise it leaves.
    std::array<std::array<double, 2>, 2> colourMap_{{{1, 0}, {1, 0}}};
    double colourNoise_ = 0;
    // The share of fine colour the less detailed side lost, and whether the left side is the finer.
    double lostShare_ = 0;
    bool leftFiner_ = false;

    void fitColour();
    static Chroma chromaOf(const FrameHash& frame);
    // The chroma of a right frame through the colour map.
    Chroma mappedChromaOf(const FrameHash& right) const;
};

} // namespace veradon
