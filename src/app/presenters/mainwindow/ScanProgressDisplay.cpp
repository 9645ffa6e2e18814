/*
 * Turns one progress snapshot into localized lines of text: headline, detail, patience note and
 * counts. No state is kept between calls, so the result depends only on the counters, the phase,
 * the status line and the current language. Within each function the order of the tests is the
 * rule: the first one that holds decides the text. The headline and the patience note both ask the
 * transition headline before they look at counters.
 */
#include "app/presenters/mainwindow/ScanProgressDisplay.hpp"

#include "app/presenters/common/WidestFigures.hpp"
#include "core/base/Localization.hpp"

namespace veradon::scan_progress_display {

namespace {

// The bound is inclusive: a stage of 10000 videos gets the note, one of 9999 does not.
constexpr std::int64_t kPatienceThreshold = 10000;

// The phase is optional, and an empty one equals no phase, so every test made through this helper
// fails before a phase is set.
bool inPhase(const ScanProgress& progress, ScanPhase phase) { return progress.phase == phase; }

// "3 / 10 pairs • 4 / 12 files": the pairs verified and the files prepared for them.
std::string pairsAndFilesText(std::int64_t verified, std::int64_t pairs, std::int64_t prepared, std::int64_t files) {
    // The totals, not the completed counts, are passed to choose singular or plural, so 1 of 10 is
    // worded for 10. The files part is formatted first and then put into the pairs text as its
    // last argument.
    return L10n::plural("%d / %d pair \u2022 %@", "%d / %d pairs \u2022 %@", pairs,
                        {verified, pairs, L10n::plural("%d / %d file", "%d / %d files", files, {prepared, files})});
}

} // namespace

// Compares whole localized strings, so the English key must be exactly the one the status line was
// made from; one changed character makes the match fail.
bool statusMatches(const ScanProgress& p, std::string_view english) { return p.statusText() == L10n::tr(english); }

std::string verificationDisplayTitle() { return L10n::tr("Verifying pairs"); }

std::string countText(std::int64_t completed, std::int64_t total) {
    return std::to_string(completed) + " / " + std::to_string(total);
}

std::string verificationDisplayCount(const ScanProgress& p) {
    // Outside the verification phase a dash stands in for the counts.
    if (!inPhase(p, ScanPhase::verifyMatches)) return "\u2014";
    // The files part appears only with a known total above zero. A missing prepared count is then
    // shown as 0, for example 3 / 10 pairs with 0 / 12 files.
    if (p.verificationAssetVideos && *p.verificationAssetVideos > 0) {
        return pairsAndFilesText(p.verifiedPairs, p.candidatePairs, p.verificationAssetsPrepared.value_or(0),
                                 *p.verificationAssetVideos);
    }
    return countText(p.verifiedPairs, p.candidatePairs);
}

std::string widestCountText() { return countText(widest_figures::kCount, widest_figures::kCount); }

std::string widestVerificationCount() {
    using widest_figures::kCount;
    return pairsAndFilesText(kCount, kCount, kCount, kCount);
}

// These steps are recognized by their status text alone, without looking at a counter or the
// phase.
std::optional<std::string> scanTransitionHeadline(const ScanProgress& p) {
    for (const char* step : {"Preparing 5-frame screening", "Preparing visual matches", "Comparing candidates"}) {
        if (statusMatches(p, step)) return L10n::tr(step);
    }
    return std::nullopt;
}

// Walks the stages in order and names the first unfinished one; a stage with a total of 0 is
// passed over. With 100 of 100 videos analyzed, 40 of 40 prefiltered and 5 of 12 hashed, the
// result is "Hashing exact candidates".
std::string scanHeadline(const ScanProgress& p) {
    if (auto transition = scanTransitionHeadline(p)) return *transition;
    // Stays in place when no test below holds, for example in the verification phase with all
    // stages done and 0 candidate pairs, since 0 < 0 is false.
    const char* english = "Finishing the match report";
    if (inPhase(p, ScanPhase::indexLibrary) && p.discoveredVideos == 0) {
        english = "Finding videos";
    } else if (p.analyzedVideos < p.discoveredVideos) {
        english = "Checking your video library";
    } else if (p.exactPrefilterVideos > 0 && p.exactPrefilteredVideos < p.exactPrefilterVideos) {
        english = "Quick exact prefilter";
    } else if (p.exactHashVideos > 0 && p.exactHashedVideos < p.exactHashVideos) {
        english = "Hashing exact candidates";
    } else if (p.visualProbeVideos > 0 && p.visualProbedVideos < p.visualProbeVideos) {
        english = "Quick 5-frame screening";
    } else if (p.visualCandidateVideos > 0 && p.visualFingerprintedVideos < p.visualCandidateVideos) {
        english = "Fingerprinting likely matches";
    } else if (inPhase(p, ScanPhase::verifyMatches) && p.verifiedPairs < p.candidatePairs) {
        english = "Verifying visual proof";
    } else if (inPhase(p, ScanPhase::findDuplicates) && p.visualCandidateVideos == 0) {
        english = "Preparing visual candidate pool";
    }
    return L10n::tr(english);
}

// Active files come first, then two explained transitions, then any status other than "Ready", and
// last a text for the phase. "Preparing 5-frame screening" has no branch here and is returned as
// the plain status.
std::string scanDetail(const ScanProgress& p) {
    if (p.activeFiles && !p.activeFiles->empty()) {
        std::string joined;
        for (const auto& file : *p.activeFiles) {
            if (!joined.empty()) joined += "  \u2022  ";
            joined += file;
        }
        return joined;
    }
    if (statusMatches(p, "Preparing visual matches")) {
        return L10n::tr("Comparing 5-frame probes before full visual fingerprints.");
    }
    if (statusMatches(p, "Comparing candidates")) {
        return L10n::tr("Building candidate pairs from exact hashes and visual fingerprints.");
    }
    const std::string status = p.statusText();
    if (status != L10n::tr("Ready")) return status;
    if (!p.phase) return L10n::tr("Preparing local-only analysis.");
    switch (*p.phase) {
    case ScanPhase::indexLibrary: return L10n::tr("Scanning selected folders.");
    case ScanPhase::findDuplicates: return L10n::tr("Preparing match candidates");
    case ScanPhase::verifyMatches: return L10n::tr("Preparing verification");
    }
    return L10n::tr("Preparing local-only analysis.");
}

std::optional<std::string> scanPatienceNote(const ScanProgress& p) {
    if (!inPhase(p, ScanPhase::findDuplicates)) return std::nullopt;
    if (scanTransitionHeadline(p)) {
        return L10n::tr("After a very large visual pass, preparing the next stage can take 30+ minutes. Keep Veradon open.");
    }
    // The second condition ends the note with the stage: 10000 of 10000 probed falls through to
    // the fingerprint test.
    if (p.visualProbeVideos >= kPatienceThreshold && p.visualProbedVideos < p.visualProbeVideos) {
        return L10n::tr("The 5-frame screening can take hours on very large libraries. Keep Veradon open.");
    }
    if (p.visualCandidateVideos >= kPatienceThreshold && p.visualFingerprintedVideos < p.visualCandidateVideos) {
        return L10n::tr("Full visual fingerprinting can take hours on very large libraries. Keep Veradon open.");
    }
    return std::nullopt;
}

} // namespace veradon::scan_progress_display
