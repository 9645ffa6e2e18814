#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/progress/ScanProgress.hpp"

namespace veradon {

// What the main window's views make of a scan's raw counters: the share of each stage, one overall
// share with fixed weights per stage, the verification counts, and the headline, detail line and
// patience note. Pure functions of the progress; every text is looked up in the current language.
namespace scan_progress_display {

// completed / total, capped at 1; 0 when total < 1.
double stageFraction(std::int64_t completed, std::int64_t total);

double checkedFraction(const ScanProgress& progress);
double exactPrefilterFraction(const ScanProgress& progress);
double exactHashFraction(const ScanProgress& progress);
double visualProbeFraction(const ScanProgress& progress);
double visualFingerprintFraction(const ScanProgress& progress);

// The pipeline has built its final groups (its last step text is in `currentFile`).
bool matchReportFinished(const ScanProgress& progress);
// The status line equals the localized form of the English text.
bool statusMatches(const ScanProgress& progress, std::string_view english);

// A later stage has begun, so the stage counts as done.
bool stageHasAdvancedPastExactPrefilter(const ScanProgress& progress);
bool stageHasAdvancedPastExactHash(const ScanProgress& progress);
bool stageHasAdvancedPastVisualProbes(const ScanProgress& progress);
bool stageHasAdvancedPastVisualFingerprints(const ScanProgress& progress);

// A stage's share of the overall fraction: its fraction, or 1 for a skipped stage that was passed.
double exactPrefilterOverallFraction(const ScanProgress& progress);
double exactHashOverallFraction(const ScanProgress& progress);
double visualProbeOverallFraction(const ScanProgress& progress);
double visualFingerprintOverallFraction(const ScanProgress& progress);

double pairVerificationFraction(const ScanProgress& progress);
// Preparing the verification files weighs 0.85, verifying the pairs 0.15.
double verificationFraction(const ScanProgress& progress);
std::string verificationDisplayTitle();
std::string verificationDisplayCount(const ScanProgress& progress);

// The whole scan, 0 to 1, weighted 0.25 / 0.08 / 0.08 / 0.24 / 0.23 / 0.12 over the six stages.
double overallFraction(const ScanProgress& progress);

std::optional<std::string> scanTransitionHeadline(const ScanProgress& progress);
std::string scanHeadline(const ScanProgress& progress);
std::string scanDetail(const ScanProgress& progress);
// Only while duplicates are being found; from 10,000 videos in a visual stage.
std::optional<std::string> scanPatienceNote(const ScanProgress& progress);

// "12 / 40": two plain decimal integers without grouping.
std::string countText(std::int64_t completed, std::int64_t total);

} // namespace scan_progress_display
} // namespace veradon
