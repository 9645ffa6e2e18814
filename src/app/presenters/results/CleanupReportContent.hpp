#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/session/cleanup/CleanupReport.hpp"

namespace veradon {

// What the cleanup report sheet shows for a report, element by element; an element that is absent
// is an empty optional or an empty list.
struct CleanupReportContent {
    struct Receipt {
        std::string buttonTitle; // "Show Move Receipt — receipt.json"
        std::string path;
        bool operator==(const Receipt&) const = default;
    };

    std::string title;                          // "Cleanup result"
    std::string countLine;                      // "Moved 3 of 5 selected videos."
    std::optional<std::string> folderLine;      // at least one whole folder moved
    std::optional<std::string> failureMessage;  // shown in red, selectable
    std::optional<std::string> failureNote;     // "Files that were not moved remain selected. ..."
    std::vector<std::string> collectionGuidance; // the two guidance texts, when files were collected
    std::vector<std::string> collectionPaths;   // each with an "Open Folder" button
    std::vector<Receipt> receipts;
    bool showsAlternative = false;              // "Choose a destination for the remaining files…"
    bool alternativeEnabled = false;
    bool showsAlternativeSpinner = false;
    bool doneEnabled = true;
    bool canDismiss = true;                     // the sheet may close; not while the alternative is prepared

    // `offersAlternative`: the screen passes the alternative action (the report's canChooseAlternative).
    static CleanupReportContent make(const CleanupReport& report, bool offersAlternative, bool isPreparingAlternative);

    bool operator==(const CleanupReportContent&) const = default;
};

} // namespace veradon
