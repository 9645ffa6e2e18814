/*
 * Turns a ScanProgress into the finished texts, fractions and tints of the scan dashboard and the
 * no-results screen. make takes its fractions and counts from the scan progress display helpers,
 * then builds the stage rows through stageRow and the tiles through metric. Nothing is kept
 * between calls, so each result depends only on the arguments and the current language.
 */
#include "app/presenters/mainwindow/ScanDashboardContent.hpp"

#include <QString>

#include "app/presenters/common/WidestFigures.hpp"
#include "app/presenters/mainwindow/ScanProgressDisplay.hpp"
#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

namespace display = scan_progress_display;

namespace {

ScanStageBarRow stageRow(std::string title, double value, std::string count, std::string tint,
                         std::string widestCount = display::widestCountText()) {
    ScanStageBarRow row{std::move(title), value, std::move(count), std::move(tint), {}, std::move(widestCount)};
    // The spoken value is built from the row's own fields because the count argument has already
    // been moved into the row. A row with value 1 reads as "100%" followed by its count.
    row.accessibilityValue = L10n::format("%@, %@", {AppFormatters::percent(row.value), row.count});
    return row;
}

} // namespace

ScanMetricChipContent ScanDashboardContent::metric(const char* english, std::string value, std::string tint,
                                                   std::string widestValue) {
    const std::string label = L10n::tr(english);
    // This must be built before value is moved into the result. It uses the label before
    // upper-casing, so a screen reader gets "Found: 1200" while the tile shows "FOUND".
    std::string accessibilityLabel = L10n::format("%@: %@", {label, value});
    // Upper-casing goes through QString because it maps Unicode letters, whereas a bytewise
    // conversion would miss accented letters in a translated UTF-8 label.
    return {QString::fromStdString(label).toUpper().toStdString(), std::move(value), std::move(tint),
            std::move(accessibilityLabel), std::move(widestValue)};
}

ScanDashboardContent ScanDashboardContent::make(const ScanProgress& p, std::int64_t recoverableBytes, bool isPaused) {
    ScanDashboardContent content;
    // A pause replaces the headline, detail, radar symbol and caption and leaves the patience note
    // empty. The fractions and counts still come from the progress, so the bars hold their place.
    content.headline = isPaused ? L10n::tr("Scan paused") : display::scanHeadline(p);
    content.detail = isPaused ? L10n::tr("Press Resume Scan when you want to continue.") : display::scanDetail(p);
    if (!isPaused) content.patienceNote = display::scanPatienceNote(p);
    content.overallFraction = display::overallFraction(p);
    content.radarSymbol = isPaused ? "pause.fill" : "film.stack.fill";
    content.radarPercent = AppFormatters::percent(content.overallFraction);
    // The fraction 1 gives the longest percent text the radar has to fit, formatted like the live
    // figure.
    content.radarWidestPercent = AppFormatters::percent(1);
    content.radarCaption = L10n::tr(isPaused ? "paused" : "scan progress");
    // The rows appear in this order, from metadata to verification. The last one passes its own
    // widest count because its count text comes from a separate helper; the others use the
    // default.
    content.stages = {
        stageRow(L10n::tr("Checking metadata"), display::checkedFraction(p),
                 display::countText(p.analyzedVideos, p.discoveredVideos), "blue"),
        stageRow(L10n::tr("Quick exact prefilter"), display::exactPrefilterFraction(p),
                 display::countText(p.exactPrefilteredVideos, p.exactPrefilterVideos), "yellow"),
        stageRow(L10n::tr("Hashing exact candidates"), display::exactHashFraction(p),
                 display::countText(p.exactHashedVideos, p.exactHashVideos), "orange"),
        stageRow(L10n::tr("Quick 5-frame screening"), display::visualProbeFraction(p),
                 display::countText(p.visualProbedVideos, p.visualProbeVideos), "cyan"),
        stageRow(L10n::tr("Fingerprinting visual candidates"), display::visualFingerprintFraction(p),
                 display::countText(p.visualFingerprintedVideos, p.visualCandidateVideos), "magenta"),
        stageRow(display::verificationDisplayTitle(), display::verificationFraction(p),
                 display::verificationDisplayCount(p), "orange", display::widestVerificationCount()),
    };
    // The four count tiles reserve the same width. The space tile below reserves room for a
    // formatted file size instead.
    const std::string widestCount = std::to_string(widest_figures::kCount);
    content.metrics = {
        metric("Found", std::to_string(p.discoveredVideos), "blue", widestCount),
        metric("Exact pool", std::to_string(p.exactPrefilterVideos), "yellow", widestCount),
        metric("Visual hits", std::to_string(p.visualCandidateVideos), "cyan", widestCount),
        metric("Groups", std::to_string(p.probableGroups), "green", widestCount),
        metric("Space", AppFormatters::fileSize(recoverableBytes), "orange", AppFormatters::fileSize(widest_figures::kBytes)),
    };
    return content;
}

// These tiles show final figures, so they pass no widest value.
std::vector<ScanMetricChipContent> ScanDashboardContent::noResultsMetrics(const ScanProgress& p,
                                                                          std::int64_t unconfirmedMatches) {
    // A loaded archive's files were checked by another computer's scan: here they were only loaded.
    if (unconfirmedMatches > 0) {
        return {metric("Videos loaded", std::to_string(p.analyzedVideos), "blue"),
                metric("Not confirmed yet", std::to_string(unconfirmedMatches), "orange")};
    }
    // The zero is fixed text: this screen is for a scan that found no groups, so there is no count
    // to read.
    return {metric("Videos checked", std::to_string(p.analyzedVideos), "blue"),
            metric("Duplicate groups found", "0", "green")};
}

} // namespace veradon
