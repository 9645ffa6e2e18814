#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/power/ThermalState.hpp"

namespace veradon {

// What the process can learn about the machine it runs on: processor counts, thermal state,
// low-power mode, power sources, load and uptime. Every call reads the system afresh; nothing is
// cached. The sysfs root is injectable so that tests can describe a machine in a temporary folder.
// Thread-safe (no shared state).
class ProcessInfo {
public:
    struct PowerSources {
        bool onExternalPower = true;             // true when no battery powers the machine
        std::optional<double> batteryLevel;      // 0...1 of the system batteries, when there are any
        std::vector<double> batteryLevels;       // 0...1 of each system battery that reports a level
    };

    explicit ProcessInfo(std::filesystem::path sysfsRoot = "/sys");

    // All processors the system has configured.
    static int processorCount();
    // Processors this process may run on (the affinity mask; honours cgroups' cpusets and CI limits).
    static int activeProcessorCount();
    // One-minute load average; nullopt when unavailable.
    static std::optional<double> loadAverage();
    // Seconds since boot, suspend included.
    static double uptime();

    // From /sys/class/thermal trip points: critical at or above a critical trip, serious at or above a
    // hot or passive trip, fair within 10 °C of one of those, else nominal (also when unknown).
    ThermalState thermalState() const;
    // True when the ACPI platform profile is "low-power".
    bool isLowPowerModeEnabled() const;
    // From /sys/class/power_supply; supplies with scope "Device" (a wireless mouse) and batteries
    // marked not present do not count. On external power when a mains or USB supply is online, or,
    // without such supplies, when no battery is discharging.
    PowerSources powerSources() const;

private:
    std::filesystem::path sysfs_;
};

} // namespace veradon
