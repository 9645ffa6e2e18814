/*
 * Decides from stored settings whether the agent has a reason to run, and which settings it works
 * with. The start-up check goes from the cheapest question to the most specific: container folder,
 * shared switch with consent, then the older defaults. The settings snapshot begins with the
 * shared defaults and is overwritten field by field from the database.
 */
#include "monitor/runtime/MonitorRuntime.hpp"

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/store/FingerprintStore.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {
namespace {

// The switch and the consent as stored, read only (the settings' own migrations write).
bool monitorSwitchedOn(const DefaultsSuite& settings) {
    // Both must hold: an enabled switch with a consent value other than granted counts as off.
    return settings.boolean(settingsKeys::incomingMonitorEnabled) &&
           settings.string(settingsKeys::incomingMonitorConsent) ==
               std::optional<std::string>(rawValue(IncomingMonitorConsent::granted));
}

} // namespace

AppSettingsSnapshot MonitorRuntime::currentConfiguration(FingerprintStore& store) {
    AppSettingsSnapshot snapshot = AppSettingsSnapshot::current(SharedAppContainer::userDefaults());
    std::optional<MonitorConfiguration> configuration;
    try {
        configuration = store.monitorConfiguration();
    } catch (const std::exception&) {
        return snapshot; // unreadable configuration: the defaults stand
    }
    if (!configuration) return snapshot;
    // A stored false wins as well: with onlyWhenCharging true in the defaults and false in the
    // database, the snapshot says false.
    snapshot.incomingMonitorEnabled = configuration->monitoring.enabled;
    snapshot.incomingMonitorOnlyWhenCharging = configuration->monitoring.onlyWhenCharging;
    snapshot.incomingMonitorTagDuplicates = configuration->monitoring.tagDuplicates;
    snapshot.incomingMonitorNotify = configuration->monitoring.notify;
    snapshot.incomingMonitorPaused = configuration->monitoring.paused;
    snapshot.scanHiddenFiles = configuration->scanHiddenFiles;
    snapshot.scanInsideMediaBundles = configuration->scanInsideMediaBundles;
    return snapshot;
}

std::optional<std::string> MonitorRuntime::idleReason() {
    const std::filesystem::path container = containerPaths::container();
    std::error_code error;
    // With the error code overload a failed lookup yields false instead of throwing, so a
    // container that cannot be examined is treated like an absent one.
    if (!std::filesystem::is_directory(container, error)) {
        return "VeradonMonitor has nothing to do: Veradon has not been used on this account (no " +
               container.string() + ").";
    }
    try {
        const DefaultsSuite& shared = SharedAppContainer::userDefaults();
        // Unread settings say nothing about the switch.
        if (shared.readError()) return std::nullopt;
        if (monitorSwitchedOn(shared)) return std::nullopt;
        // The older defaults count only until the migration key is set. Later, a monitor switched
        // off in the shared settings stays off even if the older ones still say on.
        if (!shared.boolean(SharedAppContainer::kMigrationKey) &&
            monitorSwitchedOn(SharedAppContainer::standardDefaults())) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return "VeradonMonitor has nothing to do: the monitor is switched off for this account.";
}

} // namespace veradon
