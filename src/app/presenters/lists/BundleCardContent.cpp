/*
 * Builds the texts and rows of one bundle card; the counts come from the summary and the rows from
 * a separately given list, so the two may differ.
 */
#include "app/presenters/lists/BundleCardContent.hpp"

#include <algorithm>

#include "core/base/Localization.hpp"

namespace veradon {

BundleCardContent BundleCardContent::make(const BundleSummary& summary, const std::vector<VideoAsset>& listed) {
    BundleCardContent card;
    card.bundleID = summary.id();
    card.badgeName = summary.context.displayName();
    card.badgeAccessibilityLabel = L10n::format("Media bundle %@", {card.badgeName});
    card.videosText = L10n::plural("%d video", "%d videos", static_cast<std::int64_t>(summary.assets.size()));
    if (summary.selectedCount >= 1) card.selectedText = L10n::format("%d selected", {summary.selectedCount});
    card.rootPath = summary.context.rootPath;
    // Nine listed videos give six rows and four give four. An empty list gives no rows, while the
    // video count still shows the summary's total.
    const std::size_t count = std::min(listed.size(), kListedVideoLimit);
    for (std::size_t i = 0; i < count; ++i) {
        const VideoAsset& asset = listed[i];
        card.rows.push_back({asset.id, asset.displayName(), asset.bundleContext ? asset.bundleContext->relativePath : ""});
    }
    card.keepTitle = L10n::tr("Keep bundle");
    card.selectOutsideTitle = L10n::tr("Select outside");
    card.selectCopiesTitle = L10n::tr("Select bundle copies");
    return card;
}

} // namespace veradon
