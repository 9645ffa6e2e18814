/*
 * Builds a settings snapshot from the shared defaults, then lays the stored monitor switches and
 * scan flags over it. The defaults are read first, so both early returns, for an unreadable and
 * for an absent configuration, hand back a complete snapshot.
 */
#include "monitor/MonitorRuntime.hpp"

#include "core/store/FingerprintStore.hpp"
#include "core/base/SharedAppContainer.hpp"

namespace veradon {

AppSettingsSnapshot MonitorRuntime::currentConfiguration(FingerprintStore& store) {
    AppSettingsSnapshot snapshot = AppSettingsSnapshot::current(SharedAppContainer::userDefaults());
    std::optional<MonitorConfiguration> configuration;
    try {
        configuration = store.monitorConfiguration();
    } catch (const std::exception&) {
        return snapshot; // unreadable configuration: the defaults stand
    }
    if (!configuration) return snapshot;
    // Copying starts only after the whole configuration was read, so a failed read cannot leave
    // the snapshot half overwritten.
    snapshot.incomingMonitorEnabled = configuration->monitoring.enabled;
    snapshot.incomingMonitorOnlyWhenCharging = configuration->monitoring.onlyWhenCharging;
    snapshot.incomingMonitorTagDuplicates = configuration->monitoring.tagDuplicates;
    snapshot.incomingMonitorNotify = configuration->monitoring.notify;
    snapshot.incomingMonitorPaused = configuration->monitoring.paused;
    snapshot.scanHiddenFiles = configuration->scanHiddenFiles;
    snapshot.scanInsideMediaBundles = configuration->scanInsideMediaBundles;
    return snapshot;
}

} // namespace veradon
