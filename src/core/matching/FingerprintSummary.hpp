#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon {

// The gray-level sum of each useful frame of a fingerprint, by position key, and the mean level of
// each 4×4 block of its picture: enough to tell two fingerprints apart without comparing their
// pictures. Two pictures differ in at least the difference of their sums, and in at least the
// differences of their blocks' sums added up, so a frame pair's similarity is at most
// 1 − (the larger of the two) / 2^18, and the score of two fingerprints is at most what those bounds
// give. The sums alone tell pictures of other brightness apart; the blocks also tell apart pictures
// of one brightness laid out differently (textures, patterns), which the sums cannot.
//
// Refers to nothing once built; immutable, may be read from several threads.
class FingerprintSummary {
public:
    explicit FingerprintSummary(const VisualFingerprint& fingerprint);

    // False only when `MatchEngine::score` of the two fingerprints certainly stays below `visual`
    // or `temporal`, or compares fewer than `minimumPairs` frame pairs.
    static bool mayReach(const FingerprintSummary& left, const FingerprintSummary& right, double visual,
                         double temporal, std::int64_t minimumPairs);

    // As mayReach, for `MatchEngine::fadeLevelledScore`: a frame pair of which one picture's sum is
    // lower than the other's by no more than frames::fadeStepGain is bounded with the darker blocks'
    // sums multiplied by the ratio of the two pictures' sums, as the frames' levels are.
    static bool fadeStepsMayReach(const FingerprintSummary& left, const FingerprintSummary& right, double visual,
                                  double temporal, std::int64_t minimumPairs);

    // False only when the two fingerprints' frames agree in the order of their parts by brightness
    // at fewer than `minimumPairs` frame pairs or at a smaller share of their pairs than `temporal`.
    // A frame pair agrees so when its perceptual hashes differ in at most toneFreeHashBits bits, or
    // when both frames have a picture with fewestOrderedBlocks or more blocks brighter than its
    // median block and those blocks differ at most at toneFreeOrderBits blocks. A global change of
    // tone keeps that order: copies whose tone or colours were changed all over agree so, while
    // their gray sums and blocks, and so mayReach, may keep them apart. A tone map from a wide range
    // (HDR) to a narrow one moves the hashes further, as it brightens some colours more than others,
    // but keeps which blocks are the brighter ones; so does a washed-out copy of a dark picture, whose
    // hash a grade moves by as many bits as the few bright things in it (the words of a title card
    // over black) leave to the level it gives the rest.
    //
    // The order of all the blocks, ranked by brightness, is kept by any global change of tone that
    // keeps levels in order, however it bends them: a frame pair whose blocks' ranks correlate
    // (toneFreeRankCorrelation) agrees too. A dark picture whose blocks lie close around the median
    // block, through a curve that crushes or lifts its shadows, puts many of them above or below
    // the median as the curve falls, while their ranks barely move; and a tone map from HDR, which
    // brightens some colours more than others, swaps the ranks of blocks of nearby levels and
    // other colours while most of the order stays.
    //
    // A pair of flat pictures (pictures without an order) whose hashes differ says nothing either
    // way: the hash of a flat picture follows its grain, which a grade moves, and it is counted
    // neither as agreeing nor among the pairs. Frames without a picture are judged by their hashes.
    // And where a side holds fewer useful frames than `minimumPairs`, as many pairs as it holds are
    // enough (levelledMinimumPairs).
    static bool hashesMayAgree(const FingerprintSummary& left, const FingerprintSummary& right, double temporal,
                               std::int64_t minimumPairs);
    // The fewest frame pairs on which two fingerprints with these summaries are compared with their
    // levels brought together: `minimumPairs`, or as many useful frames as the side with fewer holds
    // when that is fewer, and at least one. A copy graded darker than a dark video may keep only one
    // or two of its few samples above the brightness a useful frame needs; its sparse samples are
    // left to agree with the other's on their own, and the fuller fingerprints to tell the rest.
    static std::int64_t levelledMinimumPairs(const FingerprintSummary& left, const FingerprintSummary& right,
                                             std::int64_t minimumPairs);
    // The most bits in which the hashes of two frames of a copy with another tone differ: an eighth of them.
    static constexpr int toneFreeHashBits = 8;
    // The most blocks of 64 at which a copy with another tone or tone-mapped from HDR puts the
    // median another way: copies measured up to 8, unrelated videos 26 and more.
    static constexpr int toneFreeOrderBits = 12;
    // The fewest blocks above the median that give a picture an order to agree by: flat pictures of
    // any two levels have none.
    static constexpr int fewestOrderedBlocks = 8;
    // The least correlation of the blocks' ranks at which two frames agree: copies with another tone
    // or tone-mapped from HDR measured 0.85 and up at 98 % of their frames, frames of unrelated
    // videos above it at 0.3 %.
    static constexpr double toneFreeRankCorrelation = 0.8;

    bool operator==(const FingerprintSummary&) const = default;

private:
    friend class FingerprintSummaryIndex;
    friend class FingerprintSummaryRows;

    static constexpr std::int32_t noGrayImage = -1; // compared by hash: not bounded
    // The picture's blocks: 8 × 8 of 4 × 4 pixels, each kept as its sum / 16 (rounded down).
    static constexpr std::size_t kBlocks = 64;

    // Calls `visit(l, r)` with the positions of each pair of frames of one key, in key order, until
    // it returns false; whether it never did.
    template <typename Visit>
    static bool forEachFramePair(const FingerprintSummary& left, const FingerprintSummary& right, Visit&& visit);
    // Whether the gray sums alone bound so many frame pairs below the strong mark that the share of
    // strong pairs stays below `temporal`: then mayReach is false too.
    static bool tooFewStrongBySums(const FingerprintSummary& left, const FingerprintSummary& right, double temporal);
    // The upper bound of the similarity of two frames with these sums.
    static double pairBound(std::int32_t left, std::int32_t right);
    // The largest difference of two gray sums whose pairBound reaches the strong mark.
    static std::int32_t strongSumDistance();
    // The upper bound of the similarity of this summary's frame `left` and `other`'s frame `right`.
    double framePairBound(std::size_t left, const FingerprintSummary& other, std::size_t right) const;
    // As framePairBound, of their fade-levelled similarity (frames::fadeLevelledSimilarity).
    double fadeLevelledPairBound(std::size_t left, const FingerprintSummary& other, std::size_t right) const;
    // mayReach's walk over the frame pairs, each bounded by `boundOf`.
    template <typename Bound>
    static bool boundsMayReach(const FingerprintSummary& left, const FingerprintSummary& right, double visual,
                               double temporal, std::int64_t minimumPairs, Bound&& boundOf);
    // Whether the frame at `i` has a picture without an order.
    bool flat(std::size_t i) const { return graySums_[i] != noGrayImage && ordered_[i] == 0; }
    // Whether this summary's frame `left` and `other`'s frame `right` agree as hashesMayAgree counts.
    bool frameOrdersAgree(std::size_t left, const FingerprintSummary& other, std::size_t right) const;
    // Whether two frames with these hashes and block orders, each ordered or not (fewestOrderedBlocks),
    // agree as hashesMayAgree counts.
    static bool ordersAgree(std::uint64_t leftHash, std::uint64_t leftOrder, bool leftOrdered, std::uint64_t rightHash,
                            std::uint64_t rightOrder, bool rightOrdered);
    // Whether this summary's frame `left` and `other`'s frame `right` both have a picture whose
    // blocks' ranks correlate by toneFreeRankCorrelation or more.
    bool ranksAgree(std::size_t left, const FingerprintSummary& other, std::size_t right) const;
    // Whether two frames with these hashes, each flat or not (a picture without an order), say
    // nothing as hashesMayAgree counts: both flat, their hashes apart.
    static bool saysNothing(std::uint64_t leftHash, bool leftFlat, std::uint64_t rightHash, bool rightFlat);

    std::vector<std::int64_t> keys_; // ascending
    std::vector<std::int32_t> graySums_;
    std::vector<std::uint8_t> blockMeans_; // kBlocks per frame, zeros for a frame without a picture
    std::vector<std::uint64_t> hashes_;    // the perceptual hash of each frame
    std::vector<std::uint64_t> orders_;    // per frame, bit b set where block b lies above the median block
    std::vector<std::uint8_t> ordered_;    // per frame, 1 where it has a picture with an order to agree by
    std::vector<std::uint8_t> fadeSteps_;  // per frame, 1 where it shows a fade step (frames::showsAFadeStep)
    // kBlocks per frame: each block's rank by brightness, less the mean rank, doubled so that tied
    // blocks share the mean of their ranks as a whole number; zeros for a frame without a picture.
    std::vector<std::int8_t> ranks_;
    std::vector<std::int32_t> rankSpreads_; // per frame, the sum of the squares of its ranks
};

} // namespace veradon
