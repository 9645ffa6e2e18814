#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/incoming/IncomingDirectoryGroup.hpp"
#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/incoming/IncomingProcessingState.hpp"
#include "core/incoming/MonitorStatus.hpp"
#include "core/model/library/LibraryRoot.hpp"

namespace veradon {

class FingerprintStore;

// The monitor agent's state as the application mirrors it: its incoming duplicates (newest first)
// and the same events grouped by the folder of their new file as the review window lists them, the
// queue counts per state, its status and whether it runs, and the library roots. Each read falls
// back on its own (empty list or map, no status) and never reports an error. The events and their
// groups are shared read-only, so the mirror and the review window hold them without copying.
struct IncomingStateSnapshot {
    using Events = std::shared_ptr<const std::vector<IncomingDuplicateEvent>>;
    using DirectoryGroups = std::shared_ptr<const std::vector<IncomingDirectoryGroup>>;

    Events events;                   // set by `read`
    DirectoryGroups directoryGroups; // set by `read`
    bool eventsChanged = true;       // differ from the previous read's (see `keepUnchangedEvents`)
    std::map<IncomingProcessingState, std::int32_t> queueCounts;
    std::optional<MonitorStatus> status;
    bool isMonitorRunning = false; // the status names a live process that is not paused
    std::vector<LibraryRoot> libraryRoots;

    // Reads the store and groups the events: the whole of a refresh's work, for a worker.
    static IncomingStateSnapshot read(FingerprintStore& store);
    // When this read's events equal `previous`'s, takes over `previous`'s events and groups (what
    // this read made is freed with it, on the reading thread) and marks the events unchanged.
    void keepUnchangedEvents(const IncomingStateSnapshot& previous);
    static bool isRunning(const std::optional<MonitorStatus>& status);
};

} // namespace veradon
