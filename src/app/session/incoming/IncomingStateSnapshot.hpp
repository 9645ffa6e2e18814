#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/incoming/IncomingProcessingState.hpp"
#include "core/incoming/MonitorStatus.hpp"
#include "core/model/library/LibraryRoot.hpp"

namespace veradon {

class FingerprintStore;

// The monitor agent's state as the application mirrors it: its incoming duplicates (newest first),
// the queue counts per state, its status and whether it runs, and the library roots. Each read
// falls back on its own (empty list or map, no status) and never reports an error.
struct IncomingStateSnapshot {
    std::vector<IncomingDuplicateEvent> events;
    std::map<IncomingProcessingState, std::int32_t> queueCounts;
    std::optional<MonitorStatus> status;
    bool isMonitorRunning = false; // the status names a live process that is not paused
    std::vector<LibraryRoot> libraryRoots;

    static IncomingStateSnapshot read(FingerprintStore& store);
    static bool isRunning(const std::optional<MonitorStatus>& status);
};

} // namespace veradon
