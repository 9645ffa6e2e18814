#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/progress/ScanProgress.hpp"
#include "core/model/progress/ScanProgressShare.hpp"

namespace veradon {

// What the main window's views make of a scan's raw counters: the share of each stage, one overall
// share with fixed weights per stage, the verification counts, and the headline, detail line and
// patience note. Pure functions of the progress; every text is looked up in the current language.
namespace scan_progress_display {

// The stage and overall shares (core/model/progress), named here for the views as well.
using scan_progress_share::checkedFraction;
using scan_progress_share::exactHashFraction;
using scan_progress_share::exactHashOverallFraction;
using scan_progress_share::exactPrefilterFraction;
using scan_progress_share::exactPrefilterOverallFraction;
using scan_progress_share::matchReportFinished;
using scan_progress_share::overallFraction;
using scan_progress_share::pairVerificationFraction;
using scan_progress_share::stageFraction;
using scan_progress_share::stageHasAdvancedPastExactHash;
using scan_progress_share::stageHasAdvancedPastExactPrefilter;
using scan_progress_share::stageHasAdvancedPastVisualFingerprints;
using scan_progress_share::stageHasAdvancedPastVisualProbes;
using scan_progress_share::verificationFraction;
using scan_progress_share::visualFingerprintFraction;
using scan_progress_share::visualFingerprintOverallFraction;
using scan_progress_share::visualProbeFraction;
using scan_progress_share::visualProbeOverallFraction;

// The status line equals the localized form of the English text.
bool statusMatches(const ScanProgress& progress, std::string_view english);

std::string verificationDisplayTitle();
std::string verificationDisplayCount(const ScanProgress& progress);

std::optional<std::string> scanTransitionHeadline(const ScanProgress& progress);
std::string scanHeadline(const ScanProgress& progress);
std::string scanDetail(const ScanProgress& progress);
// Only while duplicates are being found; from 10,000 videos in a visual stage.
std::optional<std::string> scanPatienceNote(const ScanProgress& progress);

// "12 / 40": two plain decimal integers without grouping.
std::string countText(std::int64_t completed, std::int64_t total);
// The widest texts countText and verificationDisplayCount give for the widest counts a view keeps
// room for (WidestFigures).
std::string widestCountText();
std::string widestVerificationCount();

} // namespace scan_progress_display
} // namespace veradon
