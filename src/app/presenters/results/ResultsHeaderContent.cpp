/*
 * Builds the localized sentences of the results header from a projection or a bare count. The live
 * summary and the widest one go through the same helper, so the room kept for the header follows
 * any change of wording or separator.
 */
#include "app/presenters/results/ResultsHeaderContent.hpp"

#include "app/presenters/common/WidestFigures.hpp"
#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon::results_header {

namespace {

std::string summaryText(std::int64_t groups, std::int64_t videos, std::int64_t recoverableBytes) {
    return L10n::plural("%d group", "%d groups", groups) + " · " + L10n::plural("%d video", "%d videos", videos) +
           " · " + L10n::format("Up to %@ recoverable", {AppFormatters::fileSize(recoverableBytes)});
}

} // namespace

std::string summary(const CleanupResultsProjection& projection) {
    return summaryText(static_cast<std::int64_t>(projection.groups.size()), projection.visibleVideoCount,
                       projection.visibleRecoverableBytes);
}

std::string widestSummary() {
    return summaryText(widest_figures::kCount, widest_figures::kCount, widest_figures::kBytes);
}

// A count of zero or below returns before the plural lookup; otherwise the header would ask for a
// scan with nothing to check.
std::string unconfirmedArchiveMatches(std::int64_t count) {
    if (count <= 0) return {};
    return L10n::plural("%d match from the archive is not confirmed yet: Start Scan to check it.",
                        "%d matches from the archive are not confirmed yet: Start Scan to check them.", count);
}

std::string protectedFoldersItemTitle(std::int64_t count) {
    return L10n::plural("Show %d protected folder", "Show %d protected folders", count);
}

// Inserts the software list as it stands, even an empty one, so the caller decides whether the
// warning applies.
std::string bundleWarning(const CleanupResultsProjection& projection) {
    return L10n::format("Warning: some videos are in %@ bundles.", {projection.bundleSoftwareList});
}

} // namespace veradon::results_header
