#include "core/scanner/ScanWorkloadPolicy.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "platform/power/ProcessInfo.hpp"

namespace veradon::ScanWorkloadPolicy {

MachineState MachineState::current() {
    // The thermal zones and the power profile take a millisecond or so to read (a file or more
    // for each trip point) and change over seconds, while a scan asks for them at every window
    // of work: a reading serves the calls of the next second.
    constexpr auto kReadingServes = std::chrono::seconds(1);
    struct Reading {
        std::chrono::steady_clock::time_point at;
        ThermalState thermalState = ThermalState::nominal;
        bool isLowPowerModeEnabled = false;
    };
    static std::mutex mutex;
    static std::optional<Reading> last;
    const auto now = std::chrono::steady_clock::now();
    Reading reading;
    {
        std::lock_guard lock(mutex);
        if (!last || now - last->at >= kReadingServes) {
            const ProcessInfo info;
            last = Reading{now, info.thermalState(), info.isLowPowerModeEnabled()};
        }
        reading = *last;
    }
    return MachineState{ProcessInfo::activeProcessorCount(), reading.thermalState, reading.isLowPowerModeEnabled};
}

std::int64_t adaptiveWorkerCount(std::int64_t totalItems, std::int64_t reservedCores, std::int64_t maximum,
                                 const MachineState& machine) {
    if (totalItems < 2) return totalItems;
    const std::int64_t cores = std::max<std::int64_t>(2, machine.activeProcessorCount);
    std::int64_t workers = cores / 2;
    switch (machine.thermalState) {
    case ThermalState::nominal: workers = std::max<std::int64_t>(1, cores - reservedCores); break;
    case ThermalState::fair: workers = cores / 2; break;
    case ThermalState::serious:
    case ThermalState::critical: workers = 1; break;
    }
    if (machine.isLowPowerModeEnabled && workers >= 3) workers = 2;
    return std::min({workers, totalItems, maximum});
}

std::int64_t metadataWorkerCount(std::int64_t totalItems, const MachineState& machine) {
    return adaptiveWorkerCount(totalItems, 2, 8, machine);
}

std::int64_t hashWorkerCount(std::int64_t totalItems, const MachineState& machine) {
    return adaptiveWorkerCount(totalItems, 3, 3, machine);
}

std::int64_t visualWorkerCount(std::int64_t totalItems, const MachineState& machine) {
    return adaptiveWorkerCount(totalItems, 3, 4, machine);
}

std::int64_t decisionWorkerCount(std::int64_t totalItems, const MachineState& machine) {
    return adaptiveWorkerCount(totalItems, 1, 8, machine);
}

} // namespace veradon::ScanWorkloadPolicy
