#pragma once

#include <cstdint>

#include "platform/power/ThermalState.hpp"

namespace veradon {

// How many workers each scan stage runs at once: as many as the machine can spare, fewer when it
// is warm or in low-power mode, never more than the items or the stage's maximum. Pure functions of
// the machine's state, which every call reads as it is now (the thermal state and power profile
// as they were within the last second).
namespace ScanWorkloadPolicy {

// What the worker counts depend on.
struct MachineState {
    std::int64_t activeProcessorCount = 1;
    ThermalState thermalState = ThermalState::nominal;
    bool isLowPowerModeEnabled = false;

    // Read from the process information: the affinity mask fresh, the thermal trips and platform
    // profile at most a second old.
    static MachineState current();

    bool operator==(const MachineState&) const = default;
};

// Fewer than 2 items: the item count. Otherwise, with cores = max(2, active processors): nominal
// max(1, cores - reservedCores), fair cores / 2, serious or critical 1; at most 2 in low-power
// mode; then at most the item count and `maximum`.
std::int64_t adaptiveWorkerCount(std::int64_t totalItems, std::int64_t reservedCores, std::int64_t maximum,
                                 const MachineState& machine = MachineState::current());

// Metadata loading: 2 cores reserved, at most 8.
std::int64_t metadataWorkerCount(std::int64_t totalItems, const MachineState& machine = MachineState::current());
// Quick exact signatures and exact hashes: 3 cores reserved, at most 3.
std::int64_t hashWorkerCount(std::int64_t totalItems, const MachineState& machine = MachineState::current());
// Probe and fast fingerprints: 3 cores reserved, at most 4.
std::int64_t visualWorkerCount(std::int64_t totalItems, const MachineState& machine = MachineState::current());
// Pair decisions (computation on fingerprints in memory): 1 core reserved, at most 8.
std::int64_t decisionWorkerCount(std::int64_t totalItems, const MachineState& machine = MachineState::current());

} // namespace ScanWorkloadPolicy

} // namespace veradon
