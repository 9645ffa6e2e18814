#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cleanup/SmartSelectionReport.hpp"

namespace veradon {

// The Smart Select report sheet: four metric tiles, the five rules with the numbers behind each
// (shown also when zero; a sixth rule only when groups that need review were left alone), and at
// most six of the protected folders that made Smart Select skip files, in byte order. Tints name
// colours of the results theme.
struct SmartSelectReportContent {
    static constexpr std::size_t kListedFolderLimit = 6;

    struct Metric {
        std::string title;
        std::string value;
        bool operator==(const Metric&) const = default;
    };
    struct Rule {
        std::string systemImage;
        std::string tint;
        std::string title;
        std::string detail;
        bool operator==(const Rule&) const = default;
    };

    std::string title;
    std::string subtitle;
    std::vector<Metric> metrics;
    std::string rulesTitle;
    std::vector<Rule> rules;
    std::string protectedFoldersTitle;
    std::vector<std::string> protectedFolderPaths; // empty: the section is not shown

    // `selectedFileCount` and `selectedBytes`: what the current cleanup selection would move.
    static SmartSelectReportContent make(const SmartSelectionReport& report, std::int64_t selectedFileCount,
                                         std::int64_t selectedBytes);

    bool operator==(const SmartSelectReportContent&) const = default;
};

} // namespace veradon
