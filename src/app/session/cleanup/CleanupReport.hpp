#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Uuid.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The outcome of one cleanup run (ScanViewModel::CleanupReport), shown in the report sheet.
struct CleanupReport {
    Uuid id = Uuid::random();
    std::int64_t movedCount = 0;     // grouped files that left their place (inside moved folders too)
    std::int64_t requestedCount = 0; // files the prepared selection asked to move
    std::vector<FileURL> collectionURLs;
    std::vector<FileURL> receiptURLs;
    std::optional<std::string> failureMessage;
    std::int64_t movedFolderCount = 0;
    bool canChooseAlternative = false;          // the Trash was unavailable and files are still selected
    std::set<std::string> alternativeSelection; // the selection an alternative destination must find

    // This follow-up report merged with the report of the run it continues: counts add up, the
    // request stays the first one's, folder and receipt lists are joined without repeats, and the
    // rest is this report's.
    CleanupReport including(const std::optional<CleanupReport>& previous) const;

    bool operator==(const CleanupReport&) const = default;
};

} // namespace veradon
