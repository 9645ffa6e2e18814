#include "core/matching/FingerprintSummary.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "core/matching/FrameComparison.hpp"

namespace veradon {

namespace {

constexpr std::size_t kSide = frames::grayImageSide; // the gray picture is kSide × kSide
constexpr std::size_t kBlockSide = 4;  // a block is kBlockSide × kBlockSide pixels
constexpr std::int32_t kBlockPixels = kBlockSide * kBlockSide;

static_assert(frames::strongFrameSimilarity > 0, "a strong pair must bound the difference of its sums");

// Writes the mean level of each block of a picture, row by row, rounded down, to `means`, and
// returns the sum of all its levels. Each band of blocks adds its rows up column by column first,
// so that the work runs along whole rows.
std::int32_t blockMeansAndSum(const std::uint8_t* picture, std::uint8_t* means) {
    std::int32_t total = 0;
    for (std::size_t top = 0; top < kSide; top += kBlockSide) {
        std::array<std::uint16_t, kSide> columns{};
        for (std::size_t y = top; y < top + kBlockSide; ++y) {
            for (std::size_t x = 0; x < kSide; ++x) columns[x] = static_cast<std::uint16_t>(columns[x] + picture[y * kSide + x]);
        }
        for (std::size_t left = 0; left < kSide; left += kBlockSide) {
            std::int32_t sum = 0;
            for (std::size_t x = left; x < left + kBlockSide; ++x) sum += columns[x];
            total += sum;
            *means++ = static_cast<std::uint8_t>(sum / kBlockPixels);
        }
    }
    return total;
}

// A block counts as brighter than the median block when its mean lies more than this above it: the
// level or two by which grain or compression moves the mean of a block over an even ground (the
// black around a title card's words) put such blocks above or below the median as it falls, and
// not alike in two copies.
constexpr std::size_t kAboveMedianMargin = 2;

// The blocks of a picture (their means, `count` of them) that lie above its median block
// (kAboveMedianMargin), one bit each: what a global change of tone, which keeps the order of
// levels, leaves as it is. The median is found by counting the means in sixteen bands of levels,
// then the levels of its band.
std::uint64_t blocksAboveMedian(const std::uint8_t* means, std::size_t count) {
    std::array<std::uint8_t, 16> ofBand{};
    for (std::size_t b = 0; b < count; ++b) ++ofBand[means[b] >> 4];
    std::size_t below = 0;
    std::size_t band = 0;
    while (below + ofBand[band] <= count / 2) below += ofBand[band++];
    std::array<std::uint8_t, 16> ofLevel{};
    for (std::size_t b = 0; b < count; ++b) ofLevel[means[b] & 15] += (means[b] >> 4) == band ? 1 : 0;
    std::size_t level = 0;
    while (below + ofLevel[level] <= count / 2) below += ofLevel[level++];
    const std::size_t median = band * 16 + level;
    std::uint64_t above = 0;
    for (std::size_t b = 0; b < count; ++b) above |= std::uint64_t{means[b] > median + kAboveMedianMargin} << b;
    return above;
}

// Writes the rank of each block of a picture (their means, kBlocks of them) by brightness to
// `ranks`, doubled and less the mean rank (tied blocks share the mean of their ranks), and returns
// the sum of their squares: 0 for a picture of one level all over.
std::int32_t centredRanks(const std::uint8_t* means, std::int8_t* ranks) {
    constexpr std::size_t blocks = 64;
    std::array<std::uint8_t, 256> ofLevel{};
    for (std::size_t b = 0; b < blocks; ++b) ++ofLevel[means[b]];
    std::array<std::uint8_t, 256> below{};
    for (std::size_t level = 1; level < 256; ++level) below[level] = static_cast<std::uint8_t>(below[level - 1] + ofLevel[level - 1]);
    std::int32_t spread = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        // Twice the mean of ranks below[m] ... below[m] + ofLevel[m] − 1, less twice the mean rank.
        const int rank = 2 * below[means[b]] + ofLevel[means[b]] - 1 - static_cast<int>(blocks - 1);
        ranks[b] = static_cast<std::int8_t>(rank);
        spread += rank * rank;
    }
    return spread;
}

// The similarity of two pictures whose pixels differ by at least `distance` in all, at most.
double similarityBound(std::int32_t distance) {
    return std::max(0.0, 1.0 - static_cast<double>(distance) / frames::grayDistanceDivisor);
}

} // namespace

FingerprintSummary::FingerprintSummary(const VisualFingerprint& fingerprint) {
    static_assert((kSide / kBlockSide) * (kSide / kBlockSide) == kBlocks);
    const auto keyed = frames::keyedUsefulFrames(fingerprint);
    keys_.reserve(keyed.size());
    graySums_.reserve(keyed.size());
    blockMeans_.resize(keyed.size() * kBlocks); // zeros for a frame without a picture
    hashes_.reserve(keyed.size());
    orders_.reserve(keyed.size());
    ordered_.reserve(keyed.size());
    fadeSteps_.reserve(keyed.size());
    ranks_.resize(keyed.size() * kBlocks);
    rankSpreads_.reserve(keyed.size());
    static_assert(kBlocks == 64, "one bit per block");
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        const auto& [key, frame] = keyed[i];
        keys_.push_back(key);
        hashes_.push_back(frame->hash);
        std::uint8_t* means = blockMeans_.data() + i * kBlocks;
        const bool picture = frames::hasGrayImage(*frame);
        graySums_.push_back(picture ? blockMeansAndSum(frame->grayBytes->data(), means) : noGrayImage);
        orders_.push_back(picture ? blocksAboveMedian(means, kBlocks) : 0);
        // A picture with few blocks above its median (a flat or nearly flat one) has no order.
        ordered_.push_back(picture && std::popcount(orders_.back()) >= fewestOrderedBlocks ? 1 : 0);
        fadeSteps_.push_back(frames::showsAFadeStep(*frame) ? 1 : 0);
        rankSpreads_.push_back(picture ? centredRanks(means, ranks_.data() + i * kBlocks) : 0);
    }
}

bool FingerprintSummary::ordersAgree(std::uint64_t leftHash, std::uint64_t leftOrder, bool leftOrdered,
                                     std::uint64_t rightHash, std::uint64_t rightOrder, bool rightOrdered) {
    // Without branches, so that a row of frames is compared lane by lane.
    return (std::popcount(leftHash ^ rightHash) <= toneFreeHashBits) |
           (leftOrdered & rightOrdered & (std::popcount(leftOrder ^ rightOrder) <= toneFreeOrderBits));
}

bool FingerprintSummary::saysNothing(std::uint64_t leftHash, bool leftFlat, std::uint64_t rightHash, bool rightFlat) {
    // Without branches, as ordersAgree.
    return leftFlat & rightFlat & (std::popcount(leftHash ^ rightHash) > toneFreeHashBits);
}

bool FingerprintSummary::frameOrdersAgree(std::size_t left, const FingerprintSummary& other, std::size_t right) const {
    return ordersAgree(hashes_[left], orders_[left], ordered_[left] != 0, other.hashes_[right], other.orders_[right],
                       other.ordered_[right] != 0) ||
           ranksAgree(left, other, right);
}

bool FingerprintSummary::ranksAgree(std::size_t left, const FingerprintSummary& other, std::size_t right) const {
    const std::int32_t leftSpread = rankSpreads_[left];
    const std::int32_t rightSpread = other.rankSpreads_[right];
    if (leftSpread == 0 || rightSpread == 0) return false; // no picture, or one of one level
    const std::int8_t* a = ranks_.data() + left * kBlocks;
    const std::int8_t* b = other.ranks_.data() + right * kBlocks;
    std::int32_t together = 0;
    for (std::size_t i = 0; i < kBlocks; ++i) together += int{a[i]} * int{b[i]};
    // Their correlation, together / √(leftSpread × rightSpread), reaches the mark: compared squared.
    const double product = static_cast<double>(together);
    return together > 0 && product * product >= toneFreeRankCorrelation * toneFreeRankCorrelation *
                                                    static_cast<double>(leftSpread) * static_cast<double>(rightSpread);
}

std::int32_t FingerprintSummary::strongSumDistance() {
    static const std::int32_t distance = [] {
        // Bounds fall as the distance grows: step from an estimate to the last strong distance.
        const auto strong = [](std::int32_t d) { return pairBound(0, d) >= frames::strongFrameSimilarity; };
        auto d = static_cast<std::int32_t>((1.0 - frames::strongFrameSimilarity) * frames::grayDistanceDivisor);
        while (d > 0 && !strong(d)) --d;
        while (strong(d + 1)) ++d;
        return d;
    }();
    return distance;
}

double FingerprintSummary::pairBound(std::int32_t left, std::int32_t right) {
    if (left == noGrayImage || right == noGrayImage) return 1.0;
    return similarityBound(std::abs(left - right));
}

double FingerprintSummary::framePairBound(std::size_t left, const FingerprintSummary& other, std::size_t right) const {
    const std::int32_t leftSum = graySums_[left];
    const std::int32_t rightSum = other.graySums_[right];
    if (leftSum == noGrayImage || rightSum == noGrayImage) return 1.0;
    // Two blocks whose means, rounded down, lie m apart have sums at least 16m − 15 apart, and the
    // pixels of two blocks differ in at least the difference of their sums.
    const std::uint8_t* a = blockMeans_.data() + left * kBlocks;
    const std::uint8_t* b = other.blockMeans_.data() + right * kBlocks;
    std::int32_t blocks = 0;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        blocks += std::max(0, kBlockPixels * std::abs(int{a[i]} - int{b[i]}) - (kBlockPixels - 1));
    }
    return similarityBound(std::max(std::abs(leftSum - rightSum), blocks));
}

double FingerprintSummary::fadeLevelledPairBound(std::size_t left, const FingerprintSummary& other,
                                                 std::size_t right) const {
    const double plain = framePairBound(left, other, right);
    const std::int32_t leftSum = graySums_[left];
    const std::int32_t rightSum = other.graySums_[right];
    if (leftSum == noGrayImage || rightSum == noGrayImage) return plain;
    // The darker picture and the gain as frames::fadeLevelledSimilarity chooses them.
    const bool leftDarker = leftSum < rightSum;
    const std::int32_t darkerSum = std::min(leftSum, rightSum);
    const std::int32_t brighterSum = std::max(leftSum, rightSum);
    const bool brighterShowsAFadeStep = leftDarker ? other.fadeSteps_[right] != 0 : fadeSteps_[left] != 0;
    if (darkerSum == 0 || static_cast<double>(brighterSum) > frames::fadeStepGain * static_cast<double>(darkerSum) ||
        !brighterShowsAFadeStep) {
        return plain;
    }
    const double gain = static_cast<double>(brighterSum) / static_cast<double>(darkerSum);
    const std::uint8_t* darker = leftDarker ? blockMeans_.data() + left * kBlocks : other.blockMeans_.data() + right * kBlocks;
    const std::uint8_t* brighter = leftDarker ? other.blockMeans_.data() + right * kBlocks : blockMeans_.data() + left * kBlocks;
    // A block whose mean, rounded down, is m has a sum from 16m to 16m + 15; the levelled pixels of
    // two blocks differ in at least the distance between the ranges of their levelled sums.
    double distance = 0;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        const double darkerLow = gain * kBlockPixels * darker[i];
        const double darkerHigh = gain * (kBlockPixels * darker[i] + kBlockPixels - 1);
        const double brighterLow = kBlockPixels * brighter[i];
        const double brighterHigh = kBlockPixels * brighter[i] + kBlockPixels - 1;
        distance += std::max({0.0, darkerLow - brighterHigh, brighterLow - darkerHigh});
    }
    // A hair below the distance, so that rounding in the similarity's own sum never puts it above.
    constexpr double rounding = 1e-9;
    return std::max(plain, std::max(0.0, 1.0 - distance * (1 - rounding) / frames::grayDistanceDivisor));
}

template <typename Visit>
bool FingerprintSummary::forEachFramePair(const FingerprintSummary& left, const FingerprintSummary& right,
                                          Visit&& visit) {
    std::size_t l = 0;
    std::size_t r = 0;
    while (l < left.keys_.size() && r < right.keys_.size()) {
        if (left.keys_[l] < right.keys_[r]) {
            ++l;
        } else if (right.keys_[r] < left.keys_[l]) {
            ++r;
        } else {
            if (!visit(l, r)) return false;
            ++l;
            ++r;
        }
    }
    return true;
}

bool FingerprintSummary::tooFewStrongBySums(const FingerprintSummary& left, const FingerprintSummary& right,
                                            double temporal) {
    // A pair is weak by its sums when both frames have a picture and their sums lie further apart
    // than a strong pair's may. The share of strong pairs only falls as weak ones are found, so it
    // is enough to count them all and look at the share once.
    const std::int32_t strongDistance = strongSumDistance();
    const auto weakBySums = [strongDistance](std::int32_t l, std::int32_t r) {
        return l != noGrayImage && r != noGrayImage && std::abs(l - r) > strongDistance;
    };
    std::int64_t weak = 0;
    if (left.keys_ == right.keys_) { // the usual case: fingerprints sampled at the same positions
        const std::int32_t* l = left.graySums_.data();
        const std::int32_t* r = right.graySums_.data();
        for (std::size_t i = 0; i < left.graySums_.size(); ++i) weak += weakBySums(l[i], r[i]) ? 1 : 0;
    } else {
        forEachFramePair(left, right, [&](std::size_t l, std::size_t r) {
            weak += weakBySums(left.graySums_[l], right.graySums_[r]) ? 1 : 0;
            return true;
        });
    }
    const auto most = static_cast<std::int64_t>(std::min(left.keys_.size(), right.keys_.size()));
    return weak > 0 && static_cast<double>(most - weak) / static_cast<double>(most) < temporal;
}

bool FingerprintSummary::mayReach(const FingerprintSummary& left, const FingerprintSummary& right, double visual,
                                  double temporal, std::int64_t minimumPairs) {
    // A pair the sums alone call weak is weak by the blocks too: most pairs of unrelated videos
    // are turned away here at a fraction of the blocks' cost.
    if (tooFewStrongBySums(left, right, temporal)) return false;
    return boundsMayReach(left, right, visual, temporal, minimumPairs,
                          [&](std::size_t l, std::size_t r) { return left.framePairBound(l, right, r); });
}

bool FingerprintSummary::fadeStepsMayReach(const FingerprintSummary& left, const FingerprintSummary& right,
                                           double visual, double temporal, std::int64_t minimumPairs) {
    return boundsMayReach(left, right, visual, temporal, minimumPairs,
                          [&](std::size_t l, std::size_t r) { return left.fadeLevelledPairBound(l, right, r); });
}

template <typename Bound>
bool FingerprintSummary::boundsMayReach(const FingerprintSummary& left, const FingerprintSummary& right, double visual,
                                        double temporal, std::int64_t minimumPairs, Bound&& boundOf) {
    // The same pairs in the same order as the score, each with its similarity's upper bound; the
    // sums of bounds are then never below the score's own sums.
    double sum = 0;
    std::int64_t strong = 0;
    std::int64_t pairs = 0;
    // There are never more pairs than the smaller side has keys, so with `weak` pairs below the
    // strong mark the temporal share is at most (most − weak) / most, whatever the rest brings.
    const auto most = static_cast<std::int64_t>(std::min(left.keys_.size(), right.keys_.size()));
    std::int64_t weak = 0;
    const bool walked = forEachFramePair(left, right, [&](std::size_t l, std::size_t r) {
        const double bound = boundOf(l, r);
        sum += bound;
        if (bound >= frames::strongFrameSimilarity) {
            ++strong;
        } else if (++weak, static_cast<double>(most - weak) / static_cast<double>(most) < temporal) {
            return false;
        }
        ++pairs;
        return true;
    });
    if (!walked) return false;
    if (pairs < minimumPairs) return false;
    const double visualBound = pairs > 0 ? sum / static_cast<double>(pairs) : 0.0;
    const double temporalBound = pairs > 0 ? static_cast<double>(strong) / static_cast<double>(pairs) : 0.0;
    return visualBound >= visual && temporalBound >= temporal;
}

bool FingerprintSummary::hashesMayAgree(const FingerprintSummary& left, const FingerprintSummary& right,
                                        double temporal, std::int64_t minimumPairs) {
    std::int64_t pairs = 0;
    std::int64_t agreeing = 0;
    // As in mayReach: with `disagreeing` pairs the share of agreeing ones is at most
    // (most − disagreeing) / most, whatever the rest brings.
    const auto most = static_cast<std::int64_t>(std::min(left.keys_.size(), right.keys_.size()));
    std::int64_t disagreeing = 0;
    // Pairs that say nothing only leave fewer pairs to share out, which never raises that bound.
    std::int64_t silent = 0;
    const bool walked = forEachFramePair(left, right, [&](std::size_t l, std::size_t r) {
        ++pairs;
        if (left.frameOrdersAgree(l, right, r)) {
            ++agreeing;
            return true;
        }
        if (saysNothing(left.hashes_[l], left.flat(l), right.hashes_[r], right.flat(r))) {
            ++silent;
            return true;
        }
        ++disagreeing;
        return static_cast<double>(most - disagreeing) >= temporal * static_cast<double>(most);
    });
    const std::int64_t counted = pairs - silent;
    return walked && counted > 0 && pairs >= levelledMinimumPairs(left, right, minimumPairs) &&
           static_cast<double>(agreeing) >= temporal * static_cast<double>(counted);
}

std::int64_t FingerprintSummary::levelledMinimumPairs(const FingerprintSummary& left, const FingerprintSummary& right,
                                                      std::int64_t minimumPairs) {
    const auto fewestFrames = static_cast<std::int64_t>(std::min(left.keys_.size(), right.keys_.size()));
    return std::max<std::int64_t>(1, std::min(minimumPairs, fewestFrames));
}

} // namespace veradon
