#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// Files assets into buckets of equal width on the time axis, sorted by duration and then by path,
// and offers each pair of assets with nearby durations once, so that screening never looks at all
// pairs of a library. The nearness test is the caller's.
//
// The index refers to the caller's assets (it holds no copies): the list must outlive the index and
// stay unchanged while it is used. An index is immutable after construction; it may be read from
// several threads at once, and calls its predicate and visitor synchronously on the caller's thread.
// The walks take their predicate and visitor as templates, so that neither is called through a
// function object per pair, and tell two entries of one asset apart by number, not by id.
class DurationBucketIndex {
public:
    // Whether two durations may belong to one video.
    using CompatibilityTest = std::function<bool(const VideoMetadata&, const VideoMetadata&)>;
    // Receives the earlier and the later asset of a pair; returns whether the walk goes on.
    using PairVisitor = std::function<bool(const VideoAsset&, const VideoAsset&)>;

    // Indexes the assets whose duration is finite and above 0; the others are left out. The width
    // is at least 0.1 s (a width that is not a number becomes 0.1 s).
    DurationBucketIndex(const std::vector<VideoAsset>& assets, double bucketSize);
    DurationBucketIndex(std::vector<VideoAsset>&&, double) = delete; // would refer to a temporary

    // Walks the indexed assets in order; for each, offers every later asset whose bucket lies within
    // its radius, has another id and passes `compatible`, earlier asset first. Stops when the
    // visitor returns false. `compatible` is called as a CompatibilityTest, `visit` as a PairVisitor.
    template <typename Compatible, typename Visit>
    void forEachCandidatePair(Compatible&& compatible, Visit&& visit) const {
        forEachCandidatePairIn(0, count(), compatible, visit);
    }
    // As forEachCandidatePair, over the pairs whose earlier asset lies at a position from `first` up
    // to `last` (excluded): a walk in stretches offers every pair once, in the order of one walk.
    template <typename Compatible, typename Visit>
    void forEachCandidatePairIn(std::size_t first, std::size_t last, Compatible&& compatible, Visit&& visit) const {
        forEachCandidatePairIn(
            first, last, [this](std::size_t position) { return windowEnd(position); },
            [](std::size_t, std::size_t) { return true; }, compatible, visit);
    }
    // As forEachCandidatePairIn, offering with the asset at each position t only the later assets
    // before `windowEnd(t)` (called as std::size_t(std::size_t), at most windowEnd(t)): a caller that
    // knows the window's last pairs cannot pass leaves them out. `mayPass(t, k)` (a
    // bool(std::size_t, std::size_t)) leaves out the pairs of positions it says cannot pass before
    // `compatible` is asked.
    template <typename WindowEnd, typename MayPass, typename Compatible, typename Visit>
    void forEachCandidatePairIn(std::size_t first, std::size_t last, WindowEnd&& windowEnd, MayPass&& mayPass,
                                Compatible&& compatible, Visit&& visit) const {
        for (std::size_t t = first; t < last && t < count(); ++t) {
            const std::size_t end = windowEnd(t);
            for (std::size_t k = t + 1; k < end; ++k) {
                if (sameAsset(t, k) || !mayPass(t, k)) continue;
                if (!compatible(metadataOfPosition_[t], metadataOfPosition_[k])) continue;
                if (!visit(*sortedAssets_[t], *sortedAssets_[k])) return;
            }
        }
    }

    // The ids of the assets that pass `compatible` with their direct predecessor or successor in
    // duration order.
    std::set<std::string> candidateAssetIDs(const CompatibilityTest& compatible) const;

    // One past the last position whose bucket lies within the radius of the asset at `position`:
    // the later assets forEachCandidatePair may offer with it are those from position + 1 up to here.
    std::size_t windowEnd(std::size_t position) const;
    // As windowEnd, less the later positions whose duration lies above `longest`: as durations never
    // decrease along the list, those are the window's last ones.
    std::size_t windowEndWithin(std::size_t position, double longest) const;

    double bucketSize() const { return bucketSize_; }
    std::size_t count() const { return sortedAssets_.size(); }
    const VideoAsset& asset(std::size_t position) const { return *sortedAssets_[position]; }
    // Whether the entries at two positions carry one id (the list named one asset twice).
    bool sameAsset(std::size_t left, std::size_t right) const {
        return !distinctIDs_ && idNumberOfPosition_[left] == idNumberOfPosition_[right];
    }

    // Whether a sorts before b: shorter duration first, then the smaller path.
    static bool sortByDurationThenPath(const VideoAsset& a, const VideoAsset& b);

private:
    std::int64_t bucketRadius(const VideoAsset& asset) const;

    std::vector<const VideoAsset*> sortedAssets_;
    // Bucket number of each entry of sortedAssets_. Since the entries are sorted by duration, the
    // numbers never decrease along the list, so the positions of one bucket form one run and the
    // later assets within a radius are a contiguous range.
    std::vector<std::int64_t> bucketOfPosition_;
    // The metadata of each entry of sortedAssets_, so that the walk's test reads it in window order.
    std::vector<VideoMetadata> metadataOfPosition_;
    // When some id is listed more than once: for each entry, a number that entries of one id share.
    std::vector<std::uint32_t> idNumberOfPosition_;
    bool distinctIDs_ = true;
    double bucketSize_ = 1.0;
};

} // namespace veradon
