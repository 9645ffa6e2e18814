/*
 * Builds the content of the results screen in one go: it filters groups, folders and bundles by
 * selection and search text, orders what is left and derives counts and totals from it.
 * Cancellation is polled between the steps and inside the longer loops. The caller gets either a
 * complete projection or nothing, never a partly filled one. The input is only read, and the lists
 * in the projection are copies.
 */
#include "app/cleanup/CleanupResultsProjection.hpp"

#include <algorithm>

#include "app/cleanup/CleanupResultOrdering.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/text/LocalizedText.hpp"
#include "platform/text/Text.hpp"

namespace veradon {

namespace {

// The search text test: file name, folder path, the whole path (a text that spans folder and name,
// or a pasted path), Finder tag names, then the bundle name.
bool assetMatchesQuery(const VideoAsset& asset, text::LocalizedSearch& query) {
    if (query.isFoundIn(asset.displayName())) return true;
    if (query.isFoundIn(asset.folderPath())) return true;
    if (query.isFoundIn(asset.url.path())) return true;
    for (const FinderTag& tag : asset.finderTags) {
        if (query.isFoundIn(tag.name)) return true;
    }
    return asset.bundleContext && query.isFoundIn(asset.bundleContext->displayName());
}

// False for an empty list, so a group or bundle without videos disappears when only selected ones
// are shown.
bool touchesAny(const std::vector<VideoAsset>& assets, const std::set<std::string>& ids) {
    return std::any_of(assets.begin(), assets.end(), [&](const VideoAsset& asset) { return ids.contains(asset.id); });
}

} // namespace

// A group that the filter left out has no entry and is returned in its own order. The reference
// points into this projection or into the group passed in, so both must outlive its use.
const std::vector<VideoAsset>& CleanupResultsProjection::listedCopies(const MatchGroup& group) const {
    const auto listed = assetsByGroupID.find(group.id);
    return listed == assetsByGroupID.end() ? group.assets : listed->second;
}

// Created on the first call and shared from then on; the language makes that initialization
// thread-safe.
const CleanupResultsProjection& CleanupResultsProjection::empty() {
    static const CleanupResultsProjection projection;
    return projection;
}

std::optional<CleanupResultsProjection> CleanupResultsProjection::build(const CleanupResultsProjectionInput& input,
                                                                        std::stop_token stop) {
    // Capturing the token by reference is enough, since the build finishes before this function
    // returns. A token without a stop source never reports a stop, so such a build runs to the
    // end.
    return build(input, [&stop] { return stop.stop_requested(); });
}

std::optional<CleanupResultsProjection> CleanupResultsProjection::build(const CleanupResultsProjectionInput& input,
                                                                        const CancellationCheck& isCancelled) {
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    // A query made up only of whitespace becomes empty here and filters nothing.
    const std::string q = text::trimmed(input.query);
    const bool searching = !q.empty();
    text::LocalizedSearch search(q);

    // Checked every few hundred groups inside the long loops too, so that a superseded build stops soon.
    constexpr std::size_t kCheckInterval = 256;
    std::vector<MatchGroup> keptGroups;
    for (std::size_t index = 0; index < input.groups.size(); ++index) {
        if (index % kCheckInterval == kCheckInterval - 1 && cancelled()) return std::nullopt;
        const MatchGroup& group = input.groups[index];
        // Both filters judge the group as a whole: one matching video keeps all its copies in the
        // list. The video that is affected and the one that matches the text may be different.
        if (input.selectedOnly && !touchesAny(group.assets, input.affectedAssetIDs)) continue;
        if (searching && std::none_of(group.assets.begin(), group.assets.end(),
                                      [&](const VideoAsset& asset) { return assetMatchesQuery(asset, search); })) {
            continue;
        }
        keptGroups.push_back(group);
    }
    if (cancelled()) return std::nullopt;

    // Built from all input groups, not just the kept ones: a folder candidate may name videos
    // whose group was filtered out, and confidences must not shift with the search text.
    const CleanupResultOrdering::Context context(input.groups);
    if (cancelled()) return std::nullopt;
    CleanupResultsProjection projection;
    auto orderedGroups = CleanupResultOrdering::groups(keptGroups, input.sort, cancelled);
    if (!orderedGroups || cancelled()) return std::nullopt;
    projection.groups = std::move(*orderedGroups);

    projection.assetsByGroupID.reserve(projection.groups.size());
    projection.selectedAssetCountByGroupID.reserve(projection.groups.size());
    for (const MatchGroup& group : projection.groups) {
        if (cancelled()) return std::nullopt;
        projection.assetsByGroupID[group.id] = CleanupResultOrdering::assets(group, context, input.sort);
        // Counts the selected ids, whereas the filter above goes by the affected ids, so a group
        // can be kept and still have a count of 0.
        projection.selectedAssetCountByGroupID[group.id] = std::count_if(
            group.assets.begin(), group.assets.end(), [&](const VideoAsset& asset) { return input.selectedAssetIDs.contains(asset.id); });
    }

    std::vector<FolderCleanupCandidate> keptFolders;
    for (const FolderCleanupCandidate& candidate : input.folderCandidates) {
        // A folder passes when it is selected itself or when at least one of its selected videos
        // is affected.
        const bool touched = !input.selectedOnly || input.selectedFolderPaths.contains(candidate.folderPath) ||
                             std::any_of(candidate.selectedAssetIDs.begin(), candidate.selectedAssetIDs.end(),
                                         [&](const std::string& id) { return input.affectedAssetIDs.contains(id); });
        if (!touched) continue;
        // Folders are searched by path only; the names of the videos inside play no part.
        if (searching && !search.isFoundIn(candidate.folderPath)) continue;
        keptFolders.push_back(candidate);
    }
    if (cancelled()) return std::nullopt;

    projection.folderCandidates = CleanupResultOrdering::folders(keptFolders, context, input.sort);
    for (const FolderCleanupCandidate& candidate : projection.folderCandidates) {
        if (!candidate.canTrashWholeFolder()) continue;
        // Both counts follow the filter. With five kept folders, three of them trashable and one
        // of those selected, the counts are 3 and 2.
        projection.trashableFolderCount += 1;
        if (!input.selectedFolderPaths.contains(candidate.folderPath)) projection.unselectedTrashableFolderCount += 1;
    }

    std::vector<BundleSummary> keptBundles;
    for (const BundleSummary& summary : input.bundleSummaries) {
        if (input.selectedOnly && !touchesAny(summary.assets, input.affectedAssetIDs)) continue;
        if (searching && !search.isFoundIn(summary.context.displayName()) && !search.isFoundIn(summary.context.rootPath) &&
            std::none_of(summary.assets.begin(), summary.assets.end(),
                         [&](const VideoAsset& asset) { return assetMatchesQuery(asset, search); })) {
            continue;
        }
        keptBundles.push_back(summary);
    }
    if (cancelled()) return std::nullopt;

    projection.bundleSummaries = CleanupResultOrdering::bundles(keptBundles, context, input.sort);
    projection.assetsByBundleID.reserve(input.bundleSummaries.size());
    // Walks all input summaries, not the kept ones, so bundles hidden by the filter have their
    // ordered copies here too.
    for (const BundleSummary& summary : input.bundleSummaries) {
        if (cancelled()) return std::nullopt;
        projection.assetsByBundleID[summary.id()] = CleanupResultOrdering::assets(summary.assets, context, input.sort);
    }

    for (const MatchGroup& group : projection.groups) {
        projection.visibleGroupIDs.insert(group.id);
        // A video shown in two visible groups counts twice.
        projection.visibleVideoCount += static_cast<std::int64_t>(group.assets.size());
        projection.visibleRecoverableBytes = numbers::saturatingAdd(projection.visibleRecoverableBytes, group.recoverableBytes());
    }

    std::vector<std::string> software;
    // Taken from all input bundles, so the list of names stays the same while the user searches.
    for (const BundleSummary& summary : input.bundleSummaries) software.emplace_back(rawValue(summary.context.software));
    std::sort(software.begin(), software.end(), [](const std::string& a, const std::string& b) { return text::compareNormalized(a, b) < 0; });
    // Only neighbouring equal texts are removed, hence the sort before it. B, A, B becomes "A, B".
    software.erase(std::unique(software.begin(), software.end()), software.end());
    for (std::size_t i = 0; i < software.size(); ++i) {
        if (i > 0) projection.bundleSoftwareList += ", ";
        projection.bundleSoftwareList += software[i];
    }

    // Set last, as every earlier exit returns nothing.
    projection.isReady = true;
    return projection;
}

} // namespace veradon
