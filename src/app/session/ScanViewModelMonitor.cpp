// Monitor wiring of the scan session model: the library roots and their watch flags, the
// configuration and reload command for the agent, the mirror of its state, the preferences reload,
// the monitor switch and the login item.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "app/qt/QtMainExecutor.hpp"
#include "app/session/incoming/IncomingStateRefresher.hpp"
#include "app/session/monitor/LibraryRootSync.hpp"
#include "app/session/monitor/MonitorWakePoster.hpp"
#include "app/session/ApplicationNotificationCenter.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "core/base/Localization.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/base/Version.hpp"
#include "core/monitor/MonitorClient.hpp"
#include "core/monitor/MonitorIPC.hpp"
#include "core/settings/MonitorConfiguration.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/defaults/DefaultsSuite.hpp"

namespace veradon {

namespace {

// Orders the configuration writes of the monitor switch, which run on workers: a write started for
// an older switch never lands after one for a newer switch.
struct SwitchWrites {
    std::atomic<std::uint64_t> latest{0};
    std::mutex mutex; // workers only
};

SwitchWrites& switchWrites() {
    static SwitchWrites writes;
    return writes;
}

// The banner of a folder role change the database refused.
std::string folderRolesError(const std::exception& error) {
    return L10n::format("Could not update folder roles: %@", {std::string(error.what())});
}

// The settings as stored, which the agent and the settings window follow. A window's model took
// its snapshot when it opened: the monitor may have been switched since, in another window.
AppSettingsSnapshot storedSettings() { return AppSettingsSnapshot::current(SharedAppContainer::userDefaults()); }

} // namespace

void ScanViewModel::syncLibraryRoots(const std::optional<Date>& lastIndexedAt) {
    try {
        setLibraryRoots(LibraryRootSync::sync(*services_->store, authorizedFolders_, lastIndexedAt,
                                              storedSettings().incomingMonitorEnabled));
    } catch (const std::exception& error) {
        setErrorMessage(folderRolesError(error));
    }
}

void ScanViewModel::forgetLibraryRootsOf(const std::vector<Folder>& previous) {
    try {
        LibraryRootSync::forget(*services_->store, previous, authorizedFolders_);
    } catch (const std::exception& error) {
        setErrorMessage(folderRolesError(error));
    }
}

void ScanViewModel::setLibraryRoots(std::vector<LibraryRoot> roots) {
    libraryRoots_ = std::move(roots);
    // A read asked for before this change may have seen the roots without it.
    libraryRootsSetAtRequest_ = incomingRefresher_->latestRequest();
    emit libraryRootsChanged();
}

void ScanViewModel::publishMonitorConfiguration() {
    try {
        services_->store->saveMonitorConfiguration(MonitorConfiguration(storedSettings()));
    } catch (...) {
        // The reload command still goes out.
    }
    try {
        MonitorClient::send(MonitorCommand::Action::reload, *services_->store);
    } catch (const std::exception& error) {
        setErrorMessage(std::string(error.what()));
    }
}

void ScanViewModel::restartIncomingMonitorIfNeeded() {
    publishMonitorConfiguration();
    // With the monitor on, the agent runs whatever became of the folders: one that ended (or was
    // never started this session) is started again, and it reads the roots and configuration anew.
    if (storedSettings().incomingMonitorEnabled && environment_.loginItems) {
        environment_.loginItems->resumeRegisteredMonitor();
    }
    refreshIncomingState();
    // The settings window shows the application model's mirror of the roots: it reads them again.
    if (role_ == ScanViewModelRole::windowSession) MonitorWakePoster::post(MonitorIPC::changed);
}

void ScanViewModel::refreshIncomingState() { incomingRefresher_->request(); }

std::uint64_t ScanViewModel::incomingStateRequestCount() const { return incomingRefresher_->latestRequest(); }

bool ScanViewModel::isRefreshingIncomingState() const { return incomingRefresher_->isPending(); }

void ScanViewModel::refreshIncomingState(std::function<void()> applied) { incomingRefresher_->request(std::move(applied)); }

IncomingStateRefresher::Read ScanViewModel::incomingStateRead() const {
    ScanViewModelEnvironment::IncomingStateReader read = environment_.incomingStateReader;
    if (!read) read = &IncomingStateSnapshot::read;
    // The worker reads through a connection of its own, opened on its first read, so that a long read
    // never holds the lock of the store the main thread writes through. It keeps the events and groups
    // of its last read, so that an unchanged read hands over the very ones the mirror holds. Only the
    // worker touches either.
    return [read = std::move(read), shared = services_->store,
            own = std::make_shared<std::shared_ptr<FingerprintStore>>(),
            previous = std::make_shared<IncomingStateSnapshot>()] {
        if (!*own) {
            try {
                // A database that is gone (its model closed) is not created anew.
                if (std::filesystem::exists(shared->databaseURL())) {
                    *own = std::make_shared<FingerprintStore>(shared->databaseURL());
                }
            } catch (...) {
            }
            if (!*own) *own = shared;
        }
        IncomingStateSnapshot state = read(**own);
        // The mirror's events and groups are never null, whatever a reader left out.
        if (!state.events) state.events = std::make_shared<const std::vector<IncomingDuplicateEvent>>();
        if (!state.directoryGroups) state.directoryGroups = std::make_shared<const std::vector<IncomingDirectoryGroup>>();
        state.keepUnchangedEvents(*previous);
        previous->events = state.events;
        previous->directoryGroups = state.directoryGroups;
        return state;
    };
}

void ScanViewModel::applyIncomingState(IncomingStateSnapshot& state, std::uint64_t answeredRequest) {
    // The replaced events and groups go back with the state, which the refresher lets go of off this
    // thread. The events and groups come from the worker, grouped there.
    std::swap(incomingDuplicateEvents_, state.events);
    std::swap(incomingDirectoryGroups_, state.directoryGroups);
    if (state.eventsChanged) ++incomingEventsRevision_;
    incomingQueueCounts_ = std::move(state.queueCounts);
    monitorStatus_ = std::move(state.status);
    isIncomingMonitorRunning_ = state.isMonitorRunning;
    emit incomingStateChanged();
    if (answeredRequest <= libraryRootsSetAtRequest_) return; // the roots set since are newer
    libraryRoots_ = std::move(state.libraryRoots);
    emit libraryRootsChanged();
}

void ScanViewModel::installIncomingQueueWakeObserver() {
    if (incomingWakeObserver_) return;
    // The callback runs on the notification center's thread; the refresh is asked for on the main
    // thread while this model lives (its executor is detached with it).
    incomingWakeObserver_ = DistributedNotificationCenter::shared().observe(
        MonitorIPC::changed, [main = main_, this](const std::string&) { main->post([this] { refreshIncomingState(); }); });
}

void ScanViewModel::processIncomingQueueSoon() { MonitorWakePoster::post(MonitorIPC::wake); }

void ScanViewModel::reloadPreferences() {
    // The agent and the login item follow the stored settings once, from the model that stored them.
    const std::vector<LibraryRoot> oldRoots = libraryRoots_;
    syncLibraryRoots(std::nullopt);
    const bool monitorEnabled = storedSettings().incomingMonitorEnabled;
    if (monitorEnabled != settings_.incomingMonitorEnabled) configureLoginItem(monitorEnabled);
    publishMonitorConfiguration();
    processIncomingQueueSoon();
    if (libraryRoots_ != oldRoots) refreshIncomingState();
    // Every model of the process, this one included, takes them at once.
    ApplicationNotificationCenter::shared().postPreferencesChanged();
}

void ScanViewModel::takeStoredPreferences() {
    // A cleanup that runs goes on with the selection it was confirmed with; the settings follow
    // once it has ended.
    if (isCleanupOperationInProgress()) {
        preferencesWaiting_ = true;
        return;
    }
    preferencesWaiting_ = false;
    const AppSettingsSnapshot old = settings_;
    const std::set<std::string> oldProtected = protectedFolderPaths_;
    settings_ = AppSettingsSnapshot::current(SharedAppContainer::userDefaults());
    takeStoredProtectedFolders();
    refreshPublishedSettingsLists();
    // Only a change the agent sees can change its state.
    if (MonitorConfiguration(settings_) != MonitorConfiguration(old)) refreshIncomingState();
    if (!allowsWholeFolderCleanup()) setSelectedFolderPaths({});
    scheduleResultStateRefresh();
    const bool groupingChanged = settings_.resultPrecision != old.resultPrecision ||
                                 settings_.keeperStrategy != old.keeperStrategy ||
                                 settings_.preferredKeeperFolders != old.preferredKeeperFolders;
    if (isScanning_) {
        // The running scan groups with the settings it started with: its result is grouped again.
        regroupScanResult_ = regroupScanResult_ || groupingChanged || protectedFolderPaths_ != oldProtected;
    } else if (groupingChanged) {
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
        emit loginItemStatusChanged();
        return false;
    }
    if (enabled) {
        if (loginItems) loginItems->resumeRegisteredMonitor();
    } else {
        MonitorWakePoster::post(MonitorIPC::wake);
    }
    emit loginItemStatusChanged();
    return true;
}

std::string ScanViewModel::loginItemStatusDescription() const {
    return environment_.loginItems ? environment_.loginItems->statusDescription() : L10n::tr("Unknown");
}

// ---- the monitor switch ------------------------------------------------------------------------

bool ScanViewModel::setIncomingMonitorEnabled(bool enabled) {
    DefaultsSuite& defaults = SharedAppContainer::userDefaults();
    // A switch the file did not take starts or stops nothing: the agent follows the stored one.
    if (!defaults.set(settingsKeys::incomingMonitorEnabled, enabled)) return false;
    const MonitorConfiguration configuration(AppSettingsSnapshot::current(defaults));
    // The configuration and the command are written, and the agent's stop awaited, on a worker; the
    // login item and the reload follow on the main thread in that order.
    const std::uint64_t generation = ++switchWrites().latest;
    BackgroundActivity::start([this, enabled, configuration, generation, store = services_->store,
            timeout = environment_.monitorStopTimeout, main = main_] {
        try {
            std::lock_guard lock(switchWrites().mutex);
            if (generation == switchWrites().latest) store->saveMonitorConfiguration(configuration);
        } catch (...) {
            // The agent keeps its previous configuration until the next reload.
        }
        if (enabled) {
            try {
                MonitorClient::send(MonitorCommand::Action::requestNotificationAuthorization, *store);
            } catch (...) {
                // The agent asks for notification permission on its own next start.
            }
            main->post([this] { finishEnablingIncomingMonitor(); });
            return;
        }
        const bool stopped = MonitorClient::stopForUpdate(std::nullopt, timeout, false);
        main->post([this, stopped] { finishDisablingIncomingMonitor(stopped); });
    });
    return true;
}

void ScanViewModel::finishEnablingIncomingMonitor() {
    // Switched off again while the command was written: the switch-off does the rest.
    if (!SharedAppContainer::userDefaults().boolean(settingsKeys::incomingMonitorEnabled)) return;
    // On failure the switch is off again and the banner says why.
    if (!configureLoginItem(true)) return;
    takeLoginItemSwitch();
    reloadPreferences();
    refreshIncomingState(); // the agent was started
}

void ScanViewModel::finishDisablingIncomingMonitor(bool agentStopped) {
    if (!agentStopped) {
        setErrorMessage(
            L10n::tr("The background monitor could not stop safely. Update installation has been postponed."));
        return;
    }
    // Switched on again while the agent stopped: its login item stays.
    if (SharedAppContainer::userDefaults().boolean(settingsKeys::incomingMonitorEnabled)) return;
    if (configureLoginItem(false)) takeLoginItemSwitch();
    reloadPreferences();
    refreshIncomingState(); // the agent was stopped
}

void ScanViewModel::takeLoginItemSwitch() {
    // The login item already follows the stored switch, so the reload that follows does not
    // register it (and start the agent) a second time.
    settings_.incomingMonitorEnabled = AppSettingsSnapshot::current(SharedAppContainer::userDefaults()).incomingMonitorEnabled;
}

// ---- folder roles ------------------------------------------------------------------------------

void ScanViewModel::setLibraryRootAutomatic(const std::string& rootID) {
    try {
        services_->store->setRootAutomatic(rootID);
    } catch (const std::exception& error) {
        setErrorMessage(folderRolesError(error));
        return;
    }
    syncLibraryRoots(std::nullopt);
    restartIncomingMonitorIfNeeded();
}

void ScanViewModel::setLibraryRootMonitoring(bool enabled, const std::string& rootID) {
    updateLibraryRootRole([&](FingerprintStore& store) { store.setLibraryRootMonitorEnabled(enabled, rootID); });
}

void ScanViewModel::setLibraryRootComparison(bool enabled, const std::string& rootID) {
    updateLibraryRootRole([&](FingerprintStore& store) { store.setLibraryRootComparisonEnabled(enabled, rootID); });
}

void ScanViewModel::updateLibraryRootRole(const std::function<void(FingerprintStore&)>& write) {
    std::vector<LibraryRoot> roots;
    try {
        write(*services_->store);
        roots = services_->store->libraryRoots();
    } catch (const std::exception& error) {
        setErrorMessage(L10n::format("Could not update folder roles: %@", {std::string(error.what())}));
        return;
    }
    setLibraryRoots(std::move(roots));
    restartIncomingMonitorIfNeeded();
}

std::string ScanViewModel::appVersionString() { return veradon::appVersionString(); }

void ScanViewModel::pauseIncomingMonitor() {
    SharedAppContainer::userDefaults().set(settingsKeys::incomingMonitorPaused, true);
    reloadPreferences();
}

void ScanViewModel::resumeIncomingMonitor() {
    SharedAppContainer::userDefaults().set(settingsKeys::incomingMonitorPaused, false);
    reloadPreferences();
    MonitorWakePoster::post(MonitorIPC::wake);
}

} // namespace veradon
