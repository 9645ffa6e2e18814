/*
 * Builds one picture of the monitor's state from separate store reads, each with its own fallback,
 * and then lets it share the previous picture's events when they are equal. The reads are made one
 * after another, so a change between two of them can show in the later one alone.
 */
#include "app/session/incoming/IncomingStateSnapshot.hpp"

#include "app/session/monitor/MonitorPresentation.hpp"
#include "core/store/FingerprintStore.hpp"

namespace veradon {

namespace {
// T is named by the caller, as it also decides the fallback: an empty container or an empty
// optional.
template <typename T, typename Read>
T readOr(Read read) {
    try {
        return read();
    } catch (...) {
        return T{};
    }
}
} // namespace

bool IncomingStateSnapshot::isRunning(const std::optional<MonitorStatus>& status) {
    return status && status->isProcessAlive() && status->state != MonitorStatus::State::paused;
}

IncomingStateSnapshot IncomingStateSnapshot::read(FingerprintStore& store) {
    IncomingStateSnapshot snapshot;
    auto events = readOr<std::vector<IncomingDuplicateEvent>>([&] { return store.incomingDuplicateEvents(); });
    // The groups are made before the events are moved into their shared vector; the other way
    // round they would be built from an emptied list.
    snapshot.directoryGroups =
        std::make_shared<const std::vector<IncomingDirectoryGroup>>(MonitorPresentation::directoryGroups(events));
    snapshot.events = std::make_shared<const std::vector<IncomingDuplicateEvent>>(std::move(events));
    snapshot.queueCounts =
        readOr<std::map<IncomingProcessingState, std::int32_t>>([&] { return store.queueStateCounts(); });
    snapshot.status = readOr<std::optional<MonitorStatus>>([&] { return store.monitorStatus(); });
    snapshot.isMonitorRunning = isRunning(snapshot.status);
    snapshot.libraryRoots = readOr<std::vector<LibraryRoot>>([&] { return store.libraryRoots(); });
    return snapshot;
}

void IncomingStateSnapshot::keepUnchangedEvents(const IncomingStateSnapshot& previous) {
    // Compares the contents, not the pointers. On any early return `eventsChanged` keeps its
    // initial true.
    if (!previous.events || !previous.directoryGroups || !events || *events != *previous.events) return;
    events = previous.events;
    // Events and groups are replaced together, so that the groups still belong to the events
    // beside them.
    directoryGroups = previous.directoryGroups;
    eventsChanged = false;
}

} // namespace veradon
