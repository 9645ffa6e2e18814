/*
 * Supplies the progress card's texts for each archive operation. The status sentence comes from a
 * table per operation, searched from the lowest bound upwards; the other texts depend on the
 * operation or the fraction alone.
 */
#include "app/presenters/results/ScanArchiveProgressContent.hpp"

#include <array>
#include <span>
#include <string_view>

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon::scan_archive_progress {
namespace {

struct Step {
    double below; // the sentence holds while the progress is below this bound
    std::string_view sentence;
};

// Has to lie above 1, since a finished progress of exactly 1 must still be below the last bound.
constexpr double kOtherwise = 2; // above every fraction

// The bounds in each table must ascend, because the first match wins, and the last entry must be
// kOtherwise. The sentences are lookup keys, so a change of wording here also changes the key.
constexpr std::array kExportSteps = {
    Step{0.8, "Collecting cached analysis data."},
    Step{0.93, "Encoding the analysis archive."},
    Step{kOtherwise, "Writing the archive to disk."},
};
constexpr std::array kImportSteps = {
    Step{0.22, "Reading the analysis archive."},     Step{0.35, "Decoding the analysis archive."},
    Step{0.4, "Relinking scan folders."},            Step{0.82, "Importing cached analysis data."},
    Step{kOtherwise, "Restoring scan results."},
};
constexpr std::array kRestoreSteps = {
    Step{0.2, "Reading the saved analysis."},
    Step{0.3, "Decoding the saved analysis."},
    Step{0.84, "Checking saved files and cache."},
    Step{kOtherwise, "Rebuilding duplicate groups."},
};

// The span refers to tables with static storage, so it stays valid after the return. Restore
// leaves the switch and shares the final return, which gives every path a result.
std::span<const Step> stepsOf(ScanArchiveOperation operation) {
    switch (operation) {
    case ScanArchiveOperation::exportArchive: return kExportSteps;
    case ScanArchiveOperation::importArchive: return kImportSteps;
    case ScanArchiveOperation::restore: break;
    }
    return kRestoreSteps;
}

} // namespace

std::string title(ScanArchiveOperation operation) {
    switch (operation) {
    case ScanArchiveOperation::exportArchive: return L10n::tr("Exporting analysis");
    case ScanArchiveOperation::importArchive: return L10n::tr("Loading analysis");
    case ScanArchiveOperation::restore: break;
    }
    return L10n::tr("Restoring last analysis");
}

std::string accessibilityLabel(ScanArchiveOperation operation) {
    switch (operation) {
    case ScanArchiveOperation::exportArchive: return L10n::tr("Analysis export progress");
    case ScanArchiveOperation::importArchive: return L10n::tr("Analysis import progress");
    case ScanArchiveOperation::restore: break;
    }
    return L10n::tr("Last analysis restore progress");
}

// An export at 0.8 is not below 0.8 but is below 0.93, so it reads "Encoding the analysis
// archive." An import at 0.37 passes 0.22 and 0.35 and stops at 0.4 with "Relinking scan folders."
// A negative progress reads the first sentence.
std::string status(ScanArchiveOperation operation, double progress) {
    const auto steps = stepsOf(operation);
    for (const Step& step : steps) {
        if (progress < step.below) return L10n::tr(step.sentence);
    }
    // Not a number is below no bound: the last sentence.
    return L10n::tr(steps.back().sentence);
}

bool offersCancel(ScanArchiveOperation operation) { return operation == ScanArchiveOperation::importArchive; }

std::string percentText(double progress) { return AppFormatters::percent(progress); }

} // namespace veradon::scan_archive_progress
