/*
 * Lists the videos held by a trash confirmation as display rows under a summary line. Everything
 * is read from the confirmation passed in, so the current selection plays no part.
 */
#include "app/presenters/sheets/TrashSelectionReviewContent.hpp"

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

TrashSelectionReviewContent TrashSelectionReviewContent::make(const TrashConfirmation& confirmation) {
    TrashSelectionReviewContent content;
    content.title = L10n::tr("Files selected for cleanup");
    const auto videos = static_cast<std::int64_t>(confirmation.selectedVideos().size());
    // The group phrase is pluralised on its own and then inserted into the video phrase, so the
    // two counts can differ in form: "3 videos in 1 duplicate group".
    content.subtitle = L10n::plural(
        "%d video in %@", "%d videos in %@", videos,
        {videos, L10n::plural("%d duplicate group", "%d duplicate groups", confirmation.checkedGroupCount())});
    content.safetyLine = L10n::tr("Safety check passed: at least one copy will remain in every duplicate group.");
    content.doneTitle = L10n::tr("Done");
    for (const VideoAsset& video : confirmation.selectedVideos()) {
        std::string parent = video.url.deletingLastPathComponent().path();
        // A parent such as the root already ends in a slash and must not get a second one.
        if (!parent.ends_with('/')) parent += '/';
        const bool inBundle = video.bundleContext.has_value();
        content.rows.push_back({video.id, inBundle ? "shippingbox.fill" : "film", inBundle ? "orange" : "cyan",
                                video.displayName(), std::move(parent), AppFormatters::fileSize(video.metadata.fileSize)});
    }
    return content;
}

} // namespace veradon
