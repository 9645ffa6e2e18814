#include "app/session/incoming/IncomingStateSnapshot.hpp"

#include "core/store/FingerprintStore.hpp"

namespace veradon {

namespace {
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
    snapshot.events = readOr<std::vector<IncomingDuplicateEvent>>([&] { return store.incomingDuplicateEvents(); });
    snapshot.queueCounts =
        readOr<std::map<IncomingProcessingState, std::int32_t>>([&] { return store.queueStateCounts(); });
    snapshot.status = readOr<std::optional<MonitorStatus>>([&] { return store.monitorStatus(); });
    snapshot.isMonitorRunning = isRunning(snapshot.status);
    snapshot.libraryRoots = readOr<std::vector<LibraryRoot>>([&] { return store.libraryRoots(); });
    return snapshot;
}

} // namespace veradon
