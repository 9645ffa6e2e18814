/*
 * Reduces groups, videos, folders and bundles to one flat key type, so that a single comparison
 * chain serves all the lists. The public methods differ in how they build the key and which
 * tie-breaks they pass; all of them end in orderedUnlessCancelled, which sorts positions and then
 * copies the elements out. A Context has to be built first for videos, folders and bundles, since
 * it supplies confidences and, for folders, the videos behind the ids. Ordering groups needs no
 * Context and is the one operation that can be cancelled.
 */
#include "app/cleanup/CleanupResultOrdering.hpp"

#include <algorithm>
#include <numeric>
#include <optional>

#include "app/cleanup/QualityScore.hpp"
#include "platform/text/LocalizedText.hpp"
#include "platform/text/Text.hpp"

namespace veradon {

namespace {

// What a listed element is ordered by, whatever it is (a group, a copy, a folder or bundle
// candidate): the sort picks one field as its primary key; ties fall to the list's chain of further
// sorts and then to `name`.
struct SortKey {
    // For a group this is the first of its folders in plain text order; for a folder or bundle
    // candidate it is the candidate's own path.
    std::string folderPath;
    // The best score among the videos behind the element.
    QualityScore quality;
    // The highest bitrate among the videos, 0 when none is known. Larger values go first, so
    // unknown ones end up behind known positive ones.
    double bitrate = 0;
    std::int64_t bytes = 0; // recoverable bytes of a group or candidate, the file size of a copy
    double confidence = 0;
    // A sum over the videos, so the same tag on two copies counts twice.
    std::int64_t tagCount = 0;
    bool hasBundle = false;
    std::string bundleName;
    std::string name; // the last tie-break, ascending: group id, display name, or path and name
};

bool localizedAscending(const std::string& a, const std::string& b) { return text::localizedStandardCompare(a, b) < 0; }

// Nothing when the localized comparison finds the texts the same.
std::optional<bool> compareAscending(const std::string& a, const std::string& b) {
    const int order = text::localizedStandardCompare(a, b);
    if (order == 0) return std::nullopt;
    return order < 0;
}

// Nothing when equal; otherwise whether the first is greater.
template <typename T>
std::optional<bool> compareDescending(const T& a, const T& b) {
    if (a == b) return std::nullopt;
    return a > b;
}

// Whether a goes before b under one sort; nothing for a tie.
std::optional<bool> compare(const SortKey& a, const SortKey& b, CleanupSort sort) {
    switch (sort) {
    case CleanupSort::folder: return compareAscending(a.folderPath, b.folderPath);
    case CleanupSort::quality: return compareDescending(a.quality, b.quality);
    case CleanupSort::bitrate: return compareDescending(a.bitrate, b.bitrate);
    case CleanupSort::recoverableSpace: return compareDescending(a.bytes, b.bytes);
    case CleanupSort::confidence: return compareDescending(a.confidence, b.confidence);
    case CleanupSort::tags: return compareDescending(a.tagCount, b.tagCount);
    case CleanupSort::bundle:
        // Elements with a bundle go ahead of those without. Two groups or two copies without a
        // bundle both have an empty name and tie here, while two folder candidates are still
        // compared by path.
        if (a.hasBundle != b.hasBundle) return a.hasBundle;
        return compareAscending(a.bundleName, b.bundleName);
    }
    // A value that no case handles counts as a tie, so the tie-breaks decide.
    return std::nullopt;
}

// The chosen sort, then the list's tie-break sorts in turn, then the name.
bool precedes(const SortKey& a, const SortKey& b, CleanupSort sort, std::span<const CleanupSort> tieBreaks) {
    // The condition tests whether there is a decision at all, not which way it went: a held false
    // means b goes first and must be returned too.
    if (const auto result = compare(a, b, sort)) return *result;
    // Two groups with 500 recoverable bytes each and confidences 0.9 and 0.8, sorted by space, are
    // decided by confidence. A tie-break that repeats the chosen sort merely ties again and passes
    // on to the next.
    for (const CleanupSort next : tieBreaks) {
        if (const auto result = compare(a, b, next)) return *result;
    }
    // Equal names give false in both directions, which leaves the two elements in their input
    // order under the stable sort.
    return localizedAscending(a.name, b.name);
}

// Groups of equal primary key show the strongest and then the largest first.
constexpr CleanupSort kGroupTieBreaks[] = {CleanupSort::confidence, CleanupSort::recoverableSpace};

// Leaves a cancelled ordering from inside the sort's comparisons.
struct OrderingCancelled {};

// Computes every key once, sorts stably by `precedes` and returns the elements in that order;
// nothing when `isCancelled` (asked every 256 keys and every 4,096 comparisons) answered true.
template <typename Element, typename MakeKey>
std::optional<std::vector<Element>> orderedUnlessCancelled(std::span<const Element> elements, CleanupSort sort,
                                                           MakeKey makeKey, std::span<const CleanupSort> tieBreaks,
                                                           const CleanupResultOrdering::CancellationCheck& isCancelled) {
    std::vector<SortKey> keys;
    keys.reserve(elements.size());
    for (const Element& element : elements) {
        // The first question comes after 255 keys, so a list of up to 255 elements is keyed
        // without asking. An empty check is allowed and means the work cannot be cancelled.
        if (isCancelled && keys.size() % 256 == 255 && isCancelled()) return std::nullopt;
        keys.push_back(makeKey(element));
    }
    std::vector<std::size_t> order(elements.size());
    // Sorting positions moves only integers, while keys and elements stay where they are. Position
    // i must therefore mean the same element in keys and in elements.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::size_t comparisons = 0;
    // The standard sort offers no way to stop early, so a cancellation leaves it as an exception.
    // Only the private type is caught; an exception from a comparison or from the check itself
    // still reaches the caller.
    try {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (isCancelled && ++comparisons % 4096 == 0 && isCancelled()) throw OrderingCancelled{};
            return precedes(keys[a], keys[b], sort, tieBreaks);
        });
    } catch (const OrderingCancelled&) {
        return std::nullopt;
    }
    std::vector<Element> result;
    result.reserve(elements.size());
    for (const std::size_t index : order) result.push_back(elements[index]);
    return result;
}

template <typename Element, typename MakeKey>
std::vector<Element> ordered(std::span<const Element> elements, CleanupSort sort, MakeKey makeKey,
                             std::span<const CleanupSort> tieBreaks = {}) {
    // Dereferencing is valid because the empty check passed here is never asked, and without a
    // cancellation the ordering always has a result.
    return *orderedUnlessCancelled(elements, sort, makeKey, tieBreaks, {});
}

double bitrateOf(const VideoAsset& asset) { return asset.metadata.bitrate.value_or(0); }

// The plain-text minimum of a list, empty text for none.
void keepSmaller(std::optional<std::string>& current, const std::string& candidate) {
    if (!current || text::compareNormalized(candidate, *current) < 0) current = candidate;
}

// The parts of the key may come from different copies: one can supply the quality and another the
// bitrate. Copies with bitrates 4, 9 and none, and with 2, 1 and 0 tags, give bitrate 9 and 3
// tags.
SortKey groupKey(const MatchGroup& group) {
    SortKey key;
    std::optional<std::string> folder;
    std::optional<std::string> bundleName;
    bool first = true;
    for (const VideoAsset& asset : group.assets) {
        keepSmaller(folder, asset.folderPath());
        const QualityScore score = QualityScore::score(asset);
        // The first score is taken unconditionally, so the default quality of a new key never
        // competes with real scores.
        if (first || key.quality < score) key.quality = score;
        key.bitrate = first ? bitrateOf(asset) : std::max(key.bitrate, bitrateOf(asset));
        key.tagCount += static_cast<std::int64_t>(asset.finderTags.size());
        if (asset.bundleContext) {
            key.hasBundle = true;
            keepSmaller(bundleName, asset.bundleContext->displayName());
        }
        first = false;
    }
    key.folderPath = folder.value_or("");
    key.bundleName = bundleName.value_or("");
    key.bytes = group.recoverableBytes();
    key.confidence = group.highestConfidence();
    key.name = group.id;
    return key;
}

// An id that no decision names has confidence 0 and so goes behind every positive one.
double confidenceOf(const std::unordered_map<std::string, double>& confidenceByAssetID, const std::string& id) {
    const auto found = confidenceByAssetID.find(id);
    return found != confidenceByAssetID.end() ? found->second : 0;
}

// Passes no tie-breaks, so copies that tie on the chosen sort go straight to their display names.
std::vector<VideoAsset> orderedAssets(std::span<const VideoAsset> assets,
                                      const std::unordered_map<std::string, double>& confidenceByAssetID, CleanupSort sort) {
    return ordered(assets, sort, [&](const VideoAsset& asset) {
        SortKey key;
        key.folderPath = asset.folderPath();
        key.quality = QualityScore::score(asset);
        key.bitrate = bitrateOf(asset);
        key.bytes = asset.metadata.fileSize;
        key.confidence = confidenceOf(confidenceByAssetID, asset.id);
        key.tagCount = static_cast<std::int64_t>(asset.finderTags.size());
        key.hasBundle = asset.bundleContext.has_value();
        key.bundleName = asset.bundleContext ? asset.bundleContext->displayName() : std::string();
        key.name = asset.displayName();
        return key;
    });
}

// A folder or bundle candidate: its path stands for both its folder and its bundle name.
SortKey collectionKey(const std::vector<const VideoAsset*>& assets, const std::string& path, std::int64_t bytes,
                      double confidence, std::string name) {
    SortKey key;
    // With the path in both fields, the folder sort and the bundle sort compare the same text. The
    // bundle sort differs only in putting candidates with a bundled video first.
    key.folderPath = path;
    key.bundleName = path;
    key.bytes = bytes;
    key.confidence = confidence;
    key.name = std::move(name);
    bool first = true;
    for (const VideoAsset* asset : assets) {
        const QualityScore score = QualityScore::score(*asset);
        // With no videos at all, the quality keeps its default and the bitrate stays 0.
        if (first || key.quality < score) key.quality = score;
        key.bitrate = first ? bitrateOf(*asset) : std::max(key.bitrate, bitrateOf(*asset));
        key.tagCount += static_cast<std::int64_t>(asset->finderTags.size());
        key.hasBundle = key.hasBundle || asset->bundleContext.has_value();
        first = false;
    }
    return key;
}

} // namespace

CleanupResultOrdering::Context::Context(std::span<const MatchGroup> groups) {
    std::size_t assetCount = 0;
    for (const MatchGroup& group : groups) {
        assetCount += group.assets.size();
        for (const MatchDecision& decision : group.decisions) {
            for (const std::string* id : {&decision.leftAssetID, &decision.rightAssetID}) {
                // The 0 is stored only when the id is new, so the maximum builds up over all
                // groups. Decisions A-B at 0.7 and A-C at 0.9 leave A at 0.9, B at 0.7 and C at
                // 0.9.
                double& highest = confidenceByAssetID.try_emplace(*id, 0.0).first->second;
                highest = std::max(highest, decision.confidence);
            }
        }
    }
    assetsByID.reserve(assetCount);
    for (const MatchGroup& group : groups) {
        // Stores copies, so the context does not depend on the groups after it is built.
        for (const VideoAsset& asset : group.assets) assetsByID.emplace(asset.id, asset);
    }
}

std::vector<MatchGroup> CleanupResultOrdering::groups(std::span<const MatchGroup> groups, CleanupSort sort) {
    return ordered(groups, sort, groupKey, kGroupTieBreaks);
}

std::optional<std::vector<MatchGroup>> CleanupResultOrdering::groups(std::span<const MatchGroup> groups, CleanupSort sort,
                                                                     const CancellationCheck& isCancelled) {
    return orderedUnlessCancelled(groups, sort, groupKey, kGroupTieBreaks, isCancelled);
}

// The confidences come from the whole context, so a copy that is also in another group is ranked
// by its highest confidence in either.
std::vector<VideoAsset> CleanupResultOrdering::assets(const MatchGroup& group, const Context& context, CleanupSort sort) {
    return orderedAssets(group.assets, context.confidenceByAssetID, sort);
}

std::vector<VideoAsset> CleanupResultOrdering::assets(std::span<const VideoAsset> assets, const Context& context,
                                                      CleanupSort sort) {
    return orderedAssets(assets, context.confidenceByAssetID, sort);
}

// The key describes only the selected videos of the folder, not everything inside it. An id that
// is in no group of the context adds nothing to quality, bitrate or tags, yet its size is still
// part of the candidate's selected bytes.
std::vector<FolderCleanupCandidate> CleanupResultOrdering::folders(std::span<const FolderCleanupCandidate> folders,
                                                                   const Context& context, CleanupSort sort) {
    return ordered(folders, sort, [&](const FolderCleanupCandidate& candidate) {
        std::vector<const VideoAsset*> assets;
        double confidence = 0;
        for (const std::string& id : candidate.selectedAssetIDs) {
            const auto asset = context.assetsByID.find(id);
            // The pointer refers into the context's map, which is not changed while the key is
            // being built.
            if (asset != context.assetsByID.end()) assets.push_back(&asset->second);
            const auto found = context.confidenceByAssetID.find(id);
            if (found != context.confidenceByAssetID.end()) confidence = std::max(confidence, found->second);
        }
        return collectionKey(assets, candidate.folderPath, candidate.selectedBytes, confidence, candidate.folderPath);
    });
}

std::vector<BundleSummary> CleanupResultOrdering::bundles(std::span<const BundleSummary> bundles, const Context& context,
                                                          CleanupSort sort) {
    return ordered(bundles, sort, [&](const BundleSummary& summary) {
        std::vector<const VideoAsset*> assets;
        double confidence = 0;
        for (const VideoAsset& asset : summary.assets) {
            assets.push_back(&asset);
            const auto found = context.confidenceByAssetID.find(asset.id);
            if (found != context.confidenceByAssetID.end()) confidence = std::max(confidence, found->second);
        }
        // Bundles with the same display name are told apart by their root path, placed after a
        // separator. The NUL has to be appended as a character; as a string literal it would add
        // nothing.
        std::string fallbackName = summary.context.displayName();
        fallbackName += '\0';
        fallbackName += summary.context.rootPath;
        return collectionKey(assets, summary.context.rootPath, summary.recoverableBytes, confidence, std::move(fallbackName));
    });
}

} // namespace veradon
