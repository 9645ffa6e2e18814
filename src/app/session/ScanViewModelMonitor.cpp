// Monitor wiring of the scan session model: the library roots and their watch flags, the
// configuration and reload command for the agent, the mirror of its state, the preferences reload
// and the login item.

#include "app/qt/QtMainExecutor.hpp"
#include "app/session/IncomingStateSnapshot.hpp"
#include "app/session/LibraryRootSync.hpp"
#include "app/session/MonitorWakePoster.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "core/base/Localization.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/monitor/MonitorClient.hpp"
#include "core/monitor/MonitorIPC.hpp"
#include "core/settings/MonitorConfiguration.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/defaults/DefaultsSuite.hpp"

namespace veradon {

void ScanViewModel::syncLibraryRoots(const std::optional<Date>& lastIndexedAt) {
    try {
        libraryRoots_ =
            LibraryRootSync::sync(*services_->store, authorizedFolders_, lastIndexedAt, settings_.incomingMonitorEnabled);
        emit libraryRootsChanged();
    } catch (const std::exception& error) {
        setErrorMessage(L10n::format("Could not update folder roles: %@", {std::string(error.what())}));
    }
}

void ScanViewModel::restartIncomingMonitorIfNeeded() {
    try {
        services_->store->saveMonitorConfiguration(MonitorConfiguration(settings_));
    } catch (...) {
        // The reload command still goes out.
    }
    try {
        MonitorClient::send(MonitorCommand::Action::reload, *services_->store);
    } catch (const std::exception& error) {
        setErrorMessage(std::string(error.what()));
    }
    refreshIncomingState();
}

void ScanViewModel::refreshIncomingState() {
    IncomingStateSnapshot state = IncomingStateSnapshot::read(*services_->store);
    incomingDuplicateEvents_ = std::move(state.events);
    incomingQueueCounts_ = std::move(state.queueCounts);
    monitorStatus_ = std::move(state.status);
    isIncomingMonitorRunning_ = state.isMonitorRunning;
    emit incomingStateChanged();
    libraryRoots_ = std::move(state.libraryRoots);
    emit libraryRootsChanged();
}

void ScanViewModel::installIncomingQueueWakeObserver() {
    if (incomingWakeObserver_) return;
    // The callback runs on the notification center's thread; the refresh runs on the main thread
    // while this model lives (its executor is detached with it).
    incomingWakeObserver_ = DistributedNotificationCenter::shared().observe(
        MonitorIPC::changed, [main = main_, this](const std::string&) { main->post([this] { refreshIncomingState(); }); });
}

void ScanViewModel::processIncomingQueueSoon() { MonitorWakePoster::post(MonitorIPC::wake); }

void ScanViewModel::reloadPreferences() {
    const AppSettingsSnapshot old = settings_;
    settings_ = AppSettingsSnapshot::current(SharedAppContainer::userDefaults());
    refreshPublishedSettingsLists();
    syncLibraryRoots(std::nullopt);
    if (settings_.incomingMonitorEnabled != old.incomingMonitorEnabled) configureLoginItem(settings_.incomingMonitorEnabled);
    restartIncomingMonitorIfNeeded();
    processIncomingQueueSoon();
    refreshIncomingState();
    if (!allowsWholeFolderCleanup()) setSelectedFolderPaths({});
    scheduleResultStateRefresh();
    if (settings_.resultPrecision != old.resultPrecision || settings_.keeperStrategy != old.keeperStrategy ||
        settings_.preferredKeeperFolders != old.preferredKeeperFolders) {
        rebuildGroupsFromCurrentScan();
    }
}

bool ScanViewModel::configureLoginItem(bool enabled) {
    const auto loginItems = environment_.loginItems;
    try {
        if (loginItems) loginItems->setMonitorEnabled(enabled);
    } catch (const std::exception& error) {
        if (enabled) {
            SharedAppContainer::userDefaults().set(settingsKeys::incomingMonitorEnabled, false);
            settings_.incomingMonitorEnabled = false;
        }
        setErrorMessage(L10n::format("Could not update the login item: %@", {std::string(error.what())}));
        return false;
    }
    if (enabled) {
        if (loginItems) loginItems->resumeRegisteredMonitor();
    } else {
        MonitorWakePoster::post(MonitorIPC::wake);
    }
    return true;
}

void ScanViewModel::pauseIncomingMonitor() {
    SharedAppContainer::userDefaults().set(settingsKeys::incomingMonitorPaused, true);
    reloadPreferences();
}

void ScanViewModel::resumeIncomingMonitor() {
    SharedAppContainer::userDefaults().set(settingsKeys::incomingMonitorPaused, false);
    reloadPreferences();
    MonitorWakePoster::post(MonitorIPC::wake);
    refreshIncomingState();
}

} // namespace veradon
