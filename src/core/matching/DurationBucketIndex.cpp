#include "core/matching/DurationBucketIndex.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/base/Numbers.hpp"

namespace veradon {

namespace {

constexpr double minimumBucketSize = 0.1;
// Bucket numbers and radii must stay well inside the int64 range so that b + r cannot overflow.
constexpr double largestBucketNumber = 4.0e18;

// ⌊d / w⌋, or nothing when the result does not fit (durations of real files lie far below that).
std::optional<std::int64_t> bucket(double duration, double size) {
    const double value = std::floor(duration / size);
    if (!std::isfinite(value) || std::fabs(value) > largestBucketNumber) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

bool hasUsableDuration(const VideoAsset& asset) {
    const double duration = asset.metadata.duration;
    return std::isfinite(duration) && duration > 0;
}

} // namespace

bool DurationBucketIndex::sortByDurationThenPath(const VideoAsset& a, const VideoAsset& b) {
    if (a.metadata.duration != b.metadata.duration) return a.metadata.duration < b.metadata.duration;
    return a.url.path() < b.url.path();
}

DurationBucketIndex::DurationBucketIndex(const std::vector<VideoAsset>& assets, double bucketSize)
    : bucketSize_(std::isnan(bucketSize) ? minimumBucketSize : std::max(bucketSize, minimumBucketSize)) {
    sortedAssets_.reserve(assets.size());
    for (const auto& asset : assets) {
        // A duration whose bucket number would not fit is left out like an unusable one.
        if (hasUsableDuration(asset) && bucket(asset.metadata.duration, bucketSize_)) sortedAssets_.push_back(&asset);
    }
    std::stable_sort(sortedAssets_.begin(), sortedAssets_.end(),
                     [](const VideoAsset* a, const VideoAsset* b) { return sortByDurationThenPath(*a, *b); });
    bucketOfPosition_.reserve(sortedAssets_.size());
    metadataOfPosition_.reserve(sortedAssets_.size());
    for (const VideoAsset* asset : sortedAssets_) {
        bucketOfPosition_.push_back(*bucket(asset->metadata.duration, bucketSize_));
        metadataOfPosition_.push_back(asset->metadata);
    }
    std::unordered_map<std::string_view, std::uint32_t> numberOfID;
    numberOfID.reserve(sortedAssets_.size());
    idNumberOfPosition_.reserve(sortedAssets_.size());
    for (const VideoAsset* asset : sortedAssets_) {
        const auto [entry, added] = numberOfID.try_emplace(asset->id, static_cast<std::uint32_t>(numberOfID.size()));
        distinctIDs_ = distinctIDs_ && added;
        idNumberOfPosition_.push_back(entry->second);
    }
    if (distinctIDs_) idNumberOfPosition_ = {};
}

std::int64_t DurationBucketIndex::bucketRadius(const VideoAsset& asset) const {
    const double reach = std::max(1.0, 0.025 * asset.metadata.duration);
    // Fits: the duration's own bucket number does, and the reach is a fortieth of the duration.
    return static_cast<std::int64_t>(std::ceil(reach / bucketSize_)) + 2;
}

std::size_t DurationBucketIndex::windowEnd(std::size_t position) const {
    const std::int64_t lastBucket =
        numbers::saturatingAdd(bucketOfPosition_[position], bucketRadius(*sortedAssets_[position]));
    // Buckets below the asset's own hold only earlier positions, and buckets never decrease along
    // the list: the later neighbours in the window are the run up to the last bucket.
    const auto end = std::upper_bound(bucketOfPosition_.begin() + static_cast<std::ptrdiff_t>(position) + 1,
                                      bucketOfPosition_.end(), lastBucket);
    return static_cast<std::size_t>(end - bucketOfPosition_.begin());
}

std::size_t DurationBucketIndex::windowEndWithin(std::size_t position, double longest) const {
    const auto first = metadataOfPosition_.begin() + static_cast<std::ptrdiff_t>(position) + 1;
    const auto end = std::upper_bound(first, metadataOfPosition_.begin() + static_cast<std::ptrdiff_t>(windowEnd(position)),
                                      longest, [](double bound, const VideoMetadata& m) { return bound < m.duration; });
    return static_cast<std::size_t>(end - metadataOfPosition_.begin());
}

std::set<std::string> DurationBucketIndex::candidateAssetIDs(const CompatibilityTest& compatible) const {
    std::set<std::string> ids;
    const std::size_t count = sortedAssets_.size();
    if (count < 2) return ids;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && compatible(sortedAssets_[i - 1]->metadata, sortedAssets_[i]->metadata)) {
            ids.insert(sortedAssets_[i - 1]->id);
            ids.insert(sortedAssets_[i]->id);
        } else if (i + 1 < count && compatible(sortedAssets_[i]->metadata, sortedAssets_[i + 1]->metadata)) {
            ids.insert(sortedAssets_[i]->id);
            ids.insert(sortedAssets_[i + 1]->id);
        }
    }
    return ids;
}

} // namespace veradon
