#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/progress/ScanProgress.hpp"

namespace veradon {

// One row of the dashboard's stage card.
struct ScanStageBarRow {
    std::string title;
    double value = 0;
    std::string count;
    std::string tint; // a CendrelTheme member name
    // "%@, %@" with the percent of `value` and `count`.
    std::string accessibilityValue;
    // The widest `count` this row keeps room for while its counts grow.
    std::string widestCount;

    bool operator==(const ScanStageBarRow&) const = default;
};

// One tile of a metric row; the title is already upper-cased. A screen reader reads the label as
// written and the value: "Found: 1200".
struct ScanMetricChipContent {
    std::string title;
    std::string value;
    std::string tint;
    std::string accessibilityLabel;
    // The widest value the tile keeps room for while it grows; empty for a value that stays.
    std::string widestValue;

    bool operator==(const ScanMetricChipContent&) const = default;
};

// Everything the live scan dashboard and the no-results screen show, built anew for each change. The
// dashboard's figures come with the widest text each keeps room for, so that a new count is drawn in
// place and moves nothing around it.
struct ScanDashboardContent {
    std::string headline;
    std::string detail;
    std::optional<std::string> patienceNote;
    double overallFraction = 0;
    std::string radarSymbol;
    std::string radarPercent;
    // The widest percent the radar keeps room for ("100%").
    std::string radarWidestPercent;
    std::string radarCaption;
    std::vector<ScanStageBarRow> stages;
    std::vector<ScanMetricChipContent> metrics;

    static ScanDashboardContent make(const ScanProgress& progress, std::int64_t recoverableBytes, bool isPaused);
    // The no-results screen's two tiles: the videos checked and the fixed "0" groups; for a loaded
    // archive with matches not confirmed here, the videos loaded and those matches.
    static std::vector<ScanMetricChipContent> noResultsMetrics(const ScanProgress& progress,
                                                               std::int64_t unconfirmedMatches = 0);
    // A tile: the title localized, then upper-cased with full case mapping.
    static ScanMetricChipContent metric(const char* english, std::string value, std::string tint,
                                        std::string widestValue = {});
};

} // namespace veradon
