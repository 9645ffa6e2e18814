/*
 * Converts the counters of a scan into fractions from stage level up to one overall share. Each
 * stage fraction is completed over total; a stage with no work counts as 0 until a later stage
 * shows that it was passed, then as 1. The overall share weights these results, and the finished
 * report overrides them with 1.
 */
#include "core/model/progress/ScanProgressShare.hpp"

#include <algorithm>

#include "core/base/Localization.hpp"

namespace veradon::scan_progress_share {

namespace {

// An unset phase compares unequal to every phase, so this is false before a phase is set.
bool inPhase(const ScanProgress& progress, ScanPhase phase) { return progress.phase == phase; }

// Chooses the share of one stage: with total 4 and fraction 0.5 it is 0.5 whether passed or not;
// with total 0 it is 1 once passed and 0 before. This keeps a skipped stage from holding back the
// overall share.
double shareOf(std::int64_t total, double fraction, bool passed) {
    if (total >= 1) return fraction;
    return passed ? 1.0 : 0.0;
}

} // namespace

double stageFraction(std::int64_t completed, std::int64_t total) {
    // Guards the division below; an empty stage counts as not begun.
    if (total < 1) return 0;
    return std::min(static_cast<double>(completed) / static_cast<double>(total), 1.0);
}

double checkedFraction(const ScanProgress& p) { return stageFraction(p.analyzedVideos, p.discoveredVideos); }
double exactPrefilterFraction(const ScanProgress& p) {
    return stageFraction(p.exactPrefilteredVideos, p.exactPrefilterVideos);
}
double exactHashFraction(const ScanProgress& p) { return stageFraction(p.exactHashedVideos, p.exactHashVideos); }
double visualProbeFraction(const ScanProgress& p) { return stageFraction(p.visualProbedVideos, p.visualProbeVideos); }
double visualFingerprintFraction(const ScanProgress& p) {
    return stageFraction(p.visualFingerprintedVideos, p.visualCandidateVideos);
}

bool matchReportFinished(const ScanProgress& p) {
    // The end is recognised by the status text alone, compared in the language in use now. A
    // change to either text must also be made where currentFile is set.
    return p.currentFile == L10n::tr("No duplicate groups found") || p.currentFile == L10n::tr("Built duplicate groups");
}

bool stageHasAdvancedPastVisualFingerprints(const ScanProgress& p) {
    return inPhase(p, ScanPhase::verifyMatches) || matchReportFinished(p);
}
bool stageHasAdvancedPastVisualProbes(const ScanProgress& p) {
    return p.visualCandidateVideos > 0 || inPhase(p, ScanPhase::verifyMatches);
}
bool stageHasAdvancedPastExactHash(const ScanProgress& p) {
    return p.visualProbeVideos > 0 || p.visualCandidateVideos > 0 || inPhase(p, ScanPhase::verifyMatches);
}
// Any sign of a later stage is enough, so the check builds on the one for the exact hash stage,
// which itself looks at the probe and candidate totals and the phase.
bool stageHasAdvancedPastExactPrefilter(const ScanProgress& p) {
    return p.exactHashVideos > 0 || stageHasAdvancedPastExactHash(p);
}

double exactPrefilterOverallFraction(const ScanProgress& p) {
    return shareOf(p.exactPrefilterVideos, exactPrefilterFraction(p), stageHasAdvancedPastExactPrefilter(p));
}
double exactHashOverallFraction(const ScanProgress& p) {
    return shareOf(p.exactHashVideos, exactHashFraction(p), stageHasAdvancedPastExactHash(p));
}
double visualProbeOverallFraction(const ScanProgress& p) {
    return shareOf(p.visualProbeVideos, visualProbeFraction(p), stageHasAdvancedPastVisualProbes(p));
}
double visualFingerprintOverallFraction(const ScanProgress& p) {
    return shareOf(p.visualCandidateVideos, visualFingerprintFraction(p), stageHasAdvancedPastVisualFingerprints(p));
}

double pairVerificationFraction(const ScanProgress& p) {
    // With pairs to verify, the count alone decides, whatever the phase. Without pairs, the result
    // is 0 until the report is finished during verification.
    if (p.candidatePairs >= 1) return stageFraction(p.verifiedPairs, p.candidatePairs);
    if (!inPhase(p, ScanPhase::verifyMatches)) return 0;
    return matchReportFinished(p) ? 1.0 : 0.0;
}

double verificationFraction(const ScanProgress& p) {
    if (!inPhase(p, ScanPhase::verifyMatches)) return 0;
    if (p.verificationAssetVideos && *p.verificationAssetVideos > 0) {
        // With 50 of 100 files prepared and no pair verified this gives 0.85 * 0.5 = 0.425; the
        // pairs then fill the last 0.15. When there are no files to prepare, the pairs make up the
        // whole fraction.
        return 0.85 * stageFraction(p.verificationAssetsPrepared.value_or(0), *p.verificationAssetVideos) +
               0.15 * pairVerificationFraction(p);
    }
    return pairVerificationFraction(p);
}

double overallFraction(const ScanProgress& p) {
    // Needed because the sum can stay below 1 at the end: a scan that discovered no videos has a
    // checked fraction of 0.
    if (matchReportFinished(p)) return 1;
    // The weights add up to 1. With all videos checked, no prefilter or hash work, and 2 of 4
    // probes done, the sum is 0.25 + 0.08 + 0.08 + 0.12 = 0.53.
    const double sum = 0.25 * checkedFraction(p) + 0.08 * exactPrefilterOverallFraction(p) +
                       0.08 * exactHashOverallFraction(p) + 0.24 * visualProbeOverallFraction(p) +
                       0.23 * visualFingerprintOverallFraction(p) + 0.12 * verificationFraction(p);
    return std::min(sum, 1.0);
}

} // namespace veradon::scan_progress_share
