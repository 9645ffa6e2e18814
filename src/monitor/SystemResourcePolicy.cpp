/*
 * Turns the monitor switches and machine readings into permission for light and heavy work. The
 * first gate that closes supplies the waiting reason: a disabled or paused monitor stops both
 * kinds, while the later gates stop heavy work alone. The overloads without a Machine describe the
 * running system and pass it to the ones that decide.
 */
#include "monitor/SystemResourcePolicy.hpp"

#include <algorithm>

#include "core/base/Localization.hpp"

namespace veradon {

namespace {

// Heavy work is denied in every refusal, so it cannot end up allowed without light work.
IncomingProcessingPermission refused(bool allowsLightWork, std::string_view reason) {
    return IncomingProcessingPermission{allowsLightWork, false, L10n::tr(reason)};
}

} // namespace

SystemResourcePolicy::Machine SystemResourcePolicy::Machine::current() {
    return Machine{ProcessInfo("/sys"), &ProcessInfo::loadAverage, &ProcessInfo::processorCount};
}

IncomingProcessingPermission SystemResourcePolicy::permission(const IncomingMonitorSettings& settings) {
    return permission(settings, Machine::current());
}

bool SystemResourcePolicy::isConnectedToPower() { return isConnectedToPower(Machine::current()); }

IncomingProcessingPermission SystemResourcePolicy::permission(const IncomingMonitorSettings& settings,
                                                              const Machine& machine) {
    if (!settings.enabled || settings.paused) return refused(false, "Incoming monitor is paused.");
    const ThermalState thermal = machine.info.thermalState();
    if (thermal == ThermalState::serious || thermal == ThermalState::critical) {
        return refused(true, "Full verification is waiting for the Mac to cool down.");
    }
    if (machine.info.isLowPowerModeEnabled()) {
        return refused(true, "Full verification is waiting because Low Power Mode is enabled.");
    }
    if (isBatteryLow(machine)) return refused(true, "Full verification is waiting for more battery.");
    if (isSystemUnderLoad(machine)) return refused(true, "Full verification is waiting for lower system load.");
    // The battery gate above applies whatever this switch says; external power is demanded only
    // when the switch is set.
    if (settings.onlyWhenCharging && !isConnectedToPower(machine)) {
        return refused(true, "Full verification is waiting until the Mac is connected to power.");
    }
    return IncomingProcessingPermission{true, true, std::nullopt};
}

bool SystemResourcePolicy::isConnectedToPower(const Machine& machine) {
    return machine.info.powerSources().onExternalPower;
}

bool SystemResourcePolicy::isBatteryLow(const Machine& machine) {
    // One reading serves both the power test and the levels, so the two belong together.
    const auto sources = machine.info.powerSources();
    if (sources.onExternalPower) return false;
    // One battery at the limit is enough. With no levels listed any_of gives false, so a machine
    // without a battery is not held back.
    return std::any_of(sources.batteryLevels.begin(), sources.batteryLevels.end(),
                       [](double level) { return level <= 0.2; });
}

bool SystemResourcePolicy::isSystemUnderLoad(const Machine& machine) {
    return isSystemUnderLoad(machine.oneMinuteLoad(), machine.processorCount());
}

bool SystemResourcePolicy::isSystemUnderLoad(std::optional<double> oneMinuteLoad, int processorCount) {
    if (!oneMinuteLoad) return false;
    // Counts below one are taken as one. With 8 processors the limit is 12, and a load of exactly
    // 12 still passes.
    return 1.5 * static_cast<double>(std::max(processorCount, 1)) < *oneMinuteLoad;
}

} // namespace veradon
