#pragma once

#include <cstdint>

#include "core/model/progress/ScanProgress.hpp"

namespace veradon {

// How much of a scan a progress value stands for: the share of each stage and one overall share with
// fixed weights per stage. Pure functions of the progress; the window's progress bar shows the
// overall share, and a resumed scan's progress is held against it.
namespace scan_progress_share {

// completed / total, capped at 1; 0 when total < 1.
double stageFraction(std::int64_t completed, std::int64_t total);

double checkedFraction(const ScanProgress& progress);
double exactPrefilterFraction(const ScanProgress& progress);
double exactHashFraction(const ScanProgress& progress);
double visualProbeFraction(const ScanProgress& progress);
double visualFingerprintFraction(const ScanProgress& progress);

// The pipeline has built its final groups (its last step text is in `currentFile`).
bool matchReportFinished(const ScanProgress& progress);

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

// The whole scan, 0 to 1, weighted 0.25 / 0.08 / 0.08 / 0.24 / 0.23 / 0.12 over the six stages.
double overallFraction(const ScanProgress& progress);

} // namespace scan_progress_share
} // namespace veradon
