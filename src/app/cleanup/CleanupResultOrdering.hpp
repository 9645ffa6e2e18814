#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/cleanup/BundleSummary.hpp"
#include "app/cleanup/CleanupSort.hpp"
#include "app/cleanup/FolderCleanupCandidate.hpp"
#include "core/model/matching/MatchGroup.hpp"
#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// Puts the lists of the results screen in the order of a `CleanupSort`: groups, the copies of a
// group or bundle, folder candidates and bundle summaries. Every operation returns exactly the
// elements it was given, in a new order: each element gets its sort key once, then a stable sort
// compares the keys (the sort's primary key, then a fixed chain of tie-breaks). Texts of the keys
// compare in the file browser's localized order (`text::localizedStandardCompare`).
//
// Pure functions; a `Context` is read-only once built, so several threads may share one.
class CleanupResultOrdering {
public:
    // Lookups shared by one projection, built from all groups of the result.
    struct Context {
        explicit Context(std::span<const MatchGroup> groups);

        // For every asset id a decision names, the highest confidence of those decisions.
        std::unordered_map<std::string, double> confidenceByAssetID;
        // Every asset of every group; the first occurrence of an id wins.
        std::unordered_map<std::string, VideoAsset> assetsByID;
    };

    // Answers whether the work has been cancelled; asked every few hundred steps of a long ordering.
    using CancellationCheck = std::function<bool()>;

    // The groups in order; nothing when `isCancelled` answered true on the way.
    static std::optional<std::vector<MatchGroup>> groups(std::span<const MatchGroup> groups, CleanupSort sort,
                                                         const CancellationCheck& isCancelled);
    static std::vector<MatchGroup> groups(std::span<const MatchGroup> groups, CleanupSort sort);
    // The group's assets in order.
    static std::vector<VideoAsset> assets(const MatchGroup& group, const Context& context, CleanupSort sort);
    // The copies of one bundle summary in order.
    static std::vector<VideoAsset> assets(std::span<const VideoAsset> assets, const Context& context, CleanupSort sort);
    static std::vector<FolderCleanupCandidate> folders(std::span<const FolderCleanupCandidate> folders, const Context& context,
                                                       CleanupSort sort);
    static std::vector<BundleSummary> bundles(std::span<const BundleSummary> bundles, const Context& context, CleanupSort sort);
};

} // namespace veradon
