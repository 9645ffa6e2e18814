/*
 * Answers processor counts, load and uptime straight from libc, and pieces together thermal state,
 * low-power mode and power supplies from small text files below the sysfs root. The sysfs methods
 * share two helpers that give nullopt for a file that cannot be opened, so an absent attribute is
 * passed over or given a default meaning. With none of those files present, the answers are
 * nominal, not low power, and external power without a battery level.
 */
#include "platform/power/ProcessInfo.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/base/Numbers.hpp"
#include "platform/text/Text.hpp"

namespace veradon {
namespace {

// Gives nullopt only when the file cannot be opened; one that opens but holds nothing comes back
// as empty text.
std::optional<std::string> readLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    return text::trimmed(line);
}

std::optional<std::int64_t> readInteger(const std::filesystem::path& file) {
    const auto line = readLine(file);
    if (!line) return std::nullopt;
    return numbers::parseInt64(*line);
}

} // namespace

ProcessInfo::ProcessInfo(std::filesystem::path sysfsRoot) : sysfs_(std::move(sysfsRoot)) {}

int ProcessInfo::processorCount() {
    const long n = sysconf(_SC_NPROCESSORS_CONF);
    return n > 0 ? static_cast<int>(n) : 1;
}

int ProcessInfo::activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Process id 0 means the calling thread. The call fails when the kernel's mask does not fit
    // cpu_set_t; the count of online processors then stands in.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

std::optional<double> ProcessInfo::loadAverage() {
    double load[1];
    if (getloadavg(load, 1) != 1) return std::nullopt;
    return load[0];
}

double ProcessInfo::uptime() {
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

ThermalState ProcessInfo::thermalState() const {
    ThermalState worst = ThermalState::nominal;
    std::error_code ec;
    const auto zones = sysfs_ / "class" / "thermal";
    // With the error code, a folder that cannot be opened gives an empty walk instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(zones, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("thermal_zone", 0) != 0) continue;
        const auto temperature = readInteger(entry.path() / "temp"); // millidegrees Celsius
        if (!temperature) continue;
        // Trips are taken to be numbered from 0 without gaps: the first missing type file ends the
        // zone.
        for (int trip = 0; trip < 64; ++trip) {
            const auto prefix = "trip_point_" + std::to_string(trip) + "_";
            const auto type = readLine(entry.path() / (prefix + "type"));
            if (!type) break;
            const auto limit = readInteger(entry.path() / (prefix + "temp"));
            // A limit of 0 or less would count as reached at ordinary temperatures. Later trips
            // are still looked at.
            if (!limit || *limit <= 0) continue;
            ThermalState reached = ThermalState::nominal;
            // With a critical trip at 100000, a reading of 92000 gives fair (the margin starts at
            // 90000) and 100000 gives critical. A passive trip at 85000 in the same zone makes
            // 92000 serious. Other trip types stay nominal.
            if (*type == "critical") {
                if (*temperature >= *limit) reached = ThermalState::critical;
                else if (*temperature >= *limit - 10000) reached = ThermalState::fair;
            } else if (*type == "hot" || *type == "passive") {
                if (*temperature >= *limit) reached = ThermalState::serious;
                else if (*temperature >= *limit - 10000) reached = ThermalState::fair;
            }
            // Relies on the enumerators' rising order; the worst trip of all zones decides.
            if (reached > worst) worst = reached;
        }
    }
    return worst;
}

bool ProcessInfo::isLowPowerModeEnabled() const {
    const auto profile = readLine(sysfs_ / "firmware" / "acpi" / "platform_profile");
    return profile && *profile == "low-power";
}

ProcessInfo::PowerSources ProcessInfo::powerSources() const {
    PowerSources sources;
    bool anyMains = false;
    bool mainsOnline = false;
    bool anyBattery = false;
    bool batteryDischarging = false;
    std::int64_t energyNow = 0;
    std::int64_t energyFull = 0;
    double capacitySum = 0;
    int capacityCount = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sysfs_ / "class" / "power_supply", ec)) {
        const auto& dir = entry.path();
        // A missing scope file compares unequal, so the supply counts. The same goes for a battery
        // without a present file below.
        if (readLine(dir / "scope") == std::optional<std::string>("Device")) continue;
        const auto type = readLine(dir / "type");
        if (!type) continue;
        if (*type == "Mains" || *type == "USB" || *type == "USB_C") {
            anyMains = true;
            if (readInteger(dir / "online").value_or(0) == 1) mainsOnline = true;
        } else if (*type == "Battery") {
            if (readInteger(dir / "present") == std::optional<std::int64_t>(0)) continue;
            anyBattery = true;
            if (readLine(dir / "status") == std::optional<std::string>("Discharging")) batteryDischarging = true;
            const auto now = readInteger(dir / "energy_now");
            const auto full = readInteger(dir / "energy_full");
            const auto capacity = readInteger(dir / "capacity");
            // Energies are summed so that large batteries weigh more: 40 of 50 and 5 of 10 give
            // 45/60 = 0.75, where averaging the two levels would give 0.65. A battery enters one
            // of the two tallies, never both.
            if (now && full && *full > 0) {
                energyNow = numbers::saturatingAdd(energyNow, *now);
                energyFull = numbers::saturatingAdd(energyFull, *full);
            } else if (capacity) {
                capacitySum += static_cast<double>(*capacity) / 100.0;
                ++capacityCount;
            }
            // This battery's own level: its capacity percentage, else energy or charge ratios.
            std::optional<double> level;
            if (capacity) {
                level = static_cast<double>(*capacity) / 100.0;
            } else if (now && full && *full > 0) {
                level = static_cast<double>(*now) / static_cast<double>(*full);
            } else {
                const auto chargeNow = readInteger(dir / "charge_now");
                const auto chargeFull = readInteger(dir / "charge_full");
                if (chargeNow && chargeFull && *chargeFull > 0) {
                    level = static_cast<double>(*chargeNow) / static_cast<double>(*chargeFull);
                }
            }
            // A battery without a usable reading adds no entry, so positions here do not number
            // the batteries. The clamp absorbs a current value above the full one.
            if (level) sources.batteryLevels.push_back(std::min(1.0, std::max(0.0, *level)));
        }
    }
    // Without a battery the defaults stay, even if a mains supply reads offline.
    if (anyBattery) {
        // The average of percentages serves only when no battery gave usable energies.
        if (energyFull > 0) sources.batteryLevel = static_cast<double>(energyNow) / static_cast<double>(energyFull);
        else if (capacityCount > 0) sources.batteryLevel = capacitySum / capacityCount;
        if (sources.batteryLevel) sources.batteryLevel = std::min(1.0, std::max(0.0, *sources.batteryLevel));
        sources.onExternalPower = anyMains ? mainsOnline : !batteryDischarging;
    }
    return sources;
}

} // namespace veradon
