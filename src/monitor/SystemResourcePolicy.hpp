#pragma once

#include <functional>
#include <optional>

#include "core/incoming/IncomingMonitorSettings.hpp"
#include "monitor/IncomingProcessingPermission.hpp"
#include "platform/power/ProcessInfo.hpp"

namespace veradon {

// Decides from the user's monitor switches and the machine's state whether the agent's light and
// heavy work may run. Nothing is cached: every call reads the machine afresh. Missing readings count
// as harmless (cool, not in low-power mode, battery not low, not loaded, connected to power).
// Stateless; callable from any thread.
class SystemResourcePolicy {
public:
    // Where the readings come from; tests describe a machine with a temporary sysfs tree and fixed
    // load and processor figures.
    struct Machine {
        ProcessInfo info;
        std::function<std::optional<double>()> oneMinuteLoad;
        std::function<int()> processorCount; // all configured processors

        // The running system: /sys, getloadavg and the configured processor count.
        static Machine current();
    };

    // Gates in order: paused or disabled (nothing runs), too hot, low-power mode, battery at or
    // below 20 %, load above 1.5 per processor, and (only when asked) not on external power.
    static IncomingProcessingPermission permission(const IncomingMonitorSettings& settings);
    static IncomingProcessingPermission permission(const IncomingMonitorSettings& settings, const Machine& machine);

    static bool isConnectedToPower();
    static bool isConnectedToPower(const Machine& machine);
    // A system battery at or below 20 % while the machine is not on external power.
    static bool isBatteryLow(const Machine& machine);
    static bool isSystemUnderLoad(const Machine& machine);
    // True when the one-minute load exceeds 1.5 times the processor count (at least one).
    static bool isSystemUnderLoad(std::optional<double> oneMinuteLoad, int processorCount);
};

} // namespace veradon
