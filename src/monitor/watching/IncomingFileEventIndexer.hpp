#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/AppSettingsSnapshot.hpp"
#include "monitor/watching/LibraryMonitorChange.hpp"

namespace veradon {

// Turns one change of a library stream into database rows: the root is resolved and checked, every
// path the change names is expanded into the videos now found there, and the videos, the paths
// looked at and the change's event id go to the reconciliation transaction, which stores queue rows,
// library-row updates and the root's new cursor together. Whenever anything fails, nothing is
// written and the cursor stays where it was.
namespace IncomingFileEventIndexer {

struct Result {
    bool reconciled = false;
    std::int32_t enqueued = 0; // reconciled: the number of videos queued
    bool retry = false;        // failed: try again later (false: the change is moot)

    static Result success(std::int32_t count) { return {true, count, false}; }
    static Result failure(bool retry) { return {false, 0, retry}; }
    bool operator==(const Result&) const = default;
};

// Opens a connection of its own on the database; asks the settings at most twice (before and after
// the expansion). `completingInitialReconciliationForVolumeID` is given only for the whole-root
// reconciliation of a new event volume. Never throws; failures are logged with the prefix.
Result enqueueChangedVideos(const LibraryMonitorChange& change, const std::filesystem::path& databaseURL,
                            const std::function<AppSettingsSnapshot()>& settingsProvider, std::string_view logPrefix,
                            const std::optional<std::string>& completingInitialReconciliationForVolumeID);

} // namespace IncomingFileEventIndexer

} // namespace veradon
