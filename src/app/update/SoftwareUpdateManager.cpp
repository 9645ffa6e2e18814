/*
 * Stands between the update engine and the views: it starts the engine, turns its callbacks into
 * published values, and holds an installation back until other work is done and the background
 * monitor has stopped. An installation comes either with a relaunch, postponed and polled through
 * `installIfReady`, or with a quit, answered by `applicationShouldTerminate`. Both stop the
 * monitor off the main thread and then ask the gate again; if work has begun meanwhile, they
 * release the lease and resume the monitor.
 */
#include "app/update/SoftwareUpdateManager.hpp"

#include <cstdlib>

#include <QTimer>

#include "app/qt/QtMainExecutor.hpp"
#include "app/session/monitor/LoginItemController.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "app/update/NetworkUpdateTransport.hpp"
#include "app/update/UpdateBuildInfo.hpp"
#include "core/base/Localization.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/monitor/MonitorClient.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

namespace {

constexpr std::string_view kLogCategory = "SoftwareUpdates";

bool processIsInTestMode() { return std::getenv("VERADON_TEST_MODE") != nullptr; }

// This build's information dictionary: only the update entries it was configured with.
Json buildInformation() {
    Json info = Json::object();
    // An empty value leaves its entry out, so a build without a feed is told by the missing entry,
    // not by an empty address.
    if (!updateBuildInfo::feedURL.empty()) info[std::string(SoftwareUpdateConfiguration::feedURLKey)] = updateBuildInfo::feedURL;
    if (!updateBuildInfo::publicKey.empty()) {
        info[std::string(SoftwareUpdateConfiguration::publicKeyKey)] = updateBuildInfo::publicKey;
    }
    return info;
}

std::string thisArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#else
    return "unknown";
#endif
}

std::optional<UpdateInstaller> runningInstallation() {
    // Linux's link to the running program's file, so the result does not depend on the working
    // directory or on how the program was called.
    return UpdateInstaller::locate("/proc/self/exe");
}

std::unique_ptr<SoftwareUpdater> makeNetworkUpdater(SoftwareUpdaterDelegate& delegate,
                                                    const SoftwareUpdateConfiguration& configuration,
                                                    std::shared_ptr<MainExecutor> main) {
    // A validated configuration has already decoded its key once, so the empty fallback for
    // `publicKey` is not reached with one.
    SoftwareUpdater::Environment environment{
        .feedURL = configuration.feedURL,
        .publicKey = base64::decode(configuration.publicKey).value_or(std::vector<std::uint8_t>{}),
        .currentBuild = updateBuildInfo::build,
        .architecture = thisArchitecture(),
        .installation = runningInstallation(),
        .downloadsFolder = containerPaths::cachesDirectory() / "Updates",
        .settingsFile = UpdaterSettings::defaultFile(),
        .transport = std::make_shared<NetworkUpdateTransport>(),
        .main = std::move(main),
    };
    return std::make_unique<SoftwareUpdater>(std::move(environment), delegate);
}

// The agent's login item; in a self-updating installation it starts the agent through `current`,
// so that after an installation the new version's agent runs.
std::shared_ptr<LoginItemControlling> installedLoginItem() {
    auto locations = LoginItemController::defaultLocations();
    if (const auto installation = runningInstallation()) {
        locations.agentProgram = installation->currentLink() / "bin" / "veradon-monitor";
    }
    return std::make_shared<LoginItemController>(std::move(locations));
}

} // namespace

SoftwareUpdateManager& SoftwareUpdateManager::shared() {
    // Never deleted, so no destructor of the manager runs during static destruction, when the Qt
    // application may already be gone.
    static SoftwareUpdateManager* manager = new SoftwareUpdateManager();
    return *manager;
}

SoftwareUpdateManager::SoftwareUpdateManager() : SoftwareUpdateManager(Environment{}) {}

// `updatesItself_` asks only whether the feed entry is present, not whether it is valid. A build
// with a feed but no key therefore counts as one that updates itself, and `start` reports the
// configuration error.
SoftwareUpdateManager::SoftwareUpdateManager(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), info_(environment_.info.value_or(buildInformation())),
      updatesItself_(info_.is_object() && info_.find(SoftwareUpdateConfiguration::feedURLKey) != info_.end()),
      main_(QtMainExecutor::make(this)) {}

SoftwareUpdateManager::~SoftwareUpdateManager() {
    // The thread of `stopMonitor` shares ownership of the executor and can outlive the manager,
    // while the callbacks it posts capture `this`; the executor is detached before anything else
    // goes.
    main_->detach();
    updater_.reset();
}

UpdateInstallationGate& SoftwareUpdateManager::gate() const {
    return environment_.gate ? *environment_.gate : UpdateInstallationGate::shared();
}

void SoftwareUpdateManager::start() {
    if (started_ || environment_.testMode.value_or(processIsInTestMode())) return;
    // Set before the attempt, so a start that failed is not tried again by a later call. In test
    // mode it stays false.
    started_ = true;
    if (!updatesItself_) {
        Log::info(kLogCategory, "This build names no update feed: it does not update itself");
        return;
    }
    try {
        const SoftwareUpdateConfiguration configuration(info_);
        const auto make = environment_.makeUpdater ? environment_.makeUpdater : makeNetworkUpdater;
        updater_ = make(*this, configuration, main_);
        // Observed before the engine starts, so that state changes made while starting reach
        // `mirror` too.
        updater_->observeState([this](const UpdaterState& state) { mirror(state); });
        updater_->start();
        // Comes after every step that can throw: after a failed start the manager stays
        // unavailable and shows the message instead.
        setIsAvailable(true);
        Log::info(kLogCategory, "Updater started");
    } catch (const std::exception& error) {
        setErrorMessage(std::string(error.what()));
        Log::error(kLogCategory, std::string("Updater startup failed: ") + error.what());
    }
}

void SoftwareUpdateManager::checkForUpdates() {
    if (!state_.canCheckForUpdates || !updater_) return;
    setErrorMessage(std::nullopt);
    // Set before the engine is called, so a callback arriving during the call already finds the
    // check marked as the user's; `updateFound` and `downloadProgressed` ignore any other.
    userCheckRunning_ = true;
    setCheckStatus({.phase = UpdateCheckStatus::Phase::checking});
    updater_->checkForUpdates();
}

void SoftwareUpdateManager::cancelCheck() {
    // An automatic check is left running. The status does not change here but in
    // `updateCycleCancelled`.
    if (userCheckRunning_ && updater_) updater_->cancelCheck();
}

void SoftwareUpdateManager::installAndRelaunch() {
    // The last test keeps a second request from starting while the first one is still held back by
    // the gate or the monitor.
    if (!updater_ || !isReadyToInstallOnQuit_ || isWaitingToInstall_) return;
    updater_->installAndRelaunch();
}

std::string SoftwareUpdateManager::currentVersion() const {
    return environment_.currentVersion.empty() ? std::string(updateBuildInfo::version) : environment_.currentVersion;
}

void SoftwareUpdateManager::setAutomaticallyChecks(bool value) {
    // The value only goes to the engine; the change signal comes from `mirror` when the engine
    // reports its new state.
    if (updater_) updater_->setAutomaticallyChecks(value);
}

void SoftwareUpdateManager::setAutomaticallyDownloads(bool value) {
    if (updater_) updater_->setAutomaticallyDownloads(value);
}

void SoftwareUpdateManager::reportMonitorShutdownTimeout() {
    setErrorMessage(L10n::tr("The background monitor could not stop safely. Update installation has been postponed."));
}

// ---- the engine's callbacks ----------------------------------------------------------------------

bool SoftwareUpdateManager::mayPerformUpdateCheck(CheckKind) {
    setErrorMessage(std::nullopt);
    return true;
}

bool SoftwareUpdateManager::willInstallUpdateOnQuit(const UpdateManifest& update, std::function<void()>) {
    // Set before `restingStatus` is asked, which builds the ready status from it. The engine's
    // install action is not kept: the installation starts later from `installAndRelaunch` or from
    // the quit.
    ready_ = update;
    setIsReadyToInstallOnQuit(true);
    userCheckRunning_ = false;
    setCheckStatus(restingStatus());
    Log::info(kLogCategory, "Verified update ready to install on quit");
    return false;
}

bool SoftwareUpdateManager::shouldPostponeRelaunch(const UpdateManifest&, std::function<void()> resume) {
    pendingInstallation_ = std::move(resume);
    setIsWaitingToInstall(true);
    Log::info(kLogCategory, "Update installation postponed until active work completes");
    installationPoll_ = std::make_unique<QTimer>();
    installationPoll_->setInterval(environment_.pollInterval);
    QObject::connect(installationPoll_.get(), &QTimer::timeout, this, [this] { installIfReady(); });
    installationPoll_->start();
    // Tries at once, so an idle application does not wait for the first tick. The resume action
    // has to be stored by now, since `installIfReady` returns without one.
    installIfReady();
    return true;
}

void SoftwareUpdateManager::updateCycleAborted(const UpdateError& error) {
    // A check that fails while a release waits for the quit says why and leaves the release waiting
    // (a failed installation lets go of it in the engine).
    if (ready_ && updater_ && updater_->stagedUpdate()) {
        setErrorMessage(std::string(error.what()));
        Log::error(kLogCategory, std::string("Update check failed: ") + error.what());
        userCheckRunning_ = false;
        setCheckStatus(restingStatus());
        return;
    }
    // The poll goes first, so that no later tick stops the monitor again for an installation that
    // is over.
    clearPendingInstallation();
    MonitorClient::releaseInstallationLease();
    setIsReadyToInstallOnQuit(false);
    resumeMonitorIfEnabled();
    const bool nothingNewer = error.code() == UpdateError::Code::noUpdateFound;
    if (nothingNewer) {
        setErrorMessage(std::nullopt);
    } else {
        setErrorMessage(std::string(error.what()));
        Log::error(kLogCategory, std::string("Update failed: ") + error.what());
    }
    // The user's check ends here, and so does a release the user was shown as ready (its
    // installation failed); an automatic check's failure stays in the settings window only.
    const bool seen = userCheckRunning_ || checkStatus_.phase == UpdateCheckStatus::Phase::ready;
    userCheckRunning_ = false;
    ready_.reset();
    if (!seen) {
        setCheckStatus(restingStatus());
    } else if (nothingNewer) {
        setCheckStatus({.phase = UpdateCheckStatus::Phase::upToDate});
    } else {
        setCheckStatus({.phase = UpdateCheckStatus::Phase::failed, .failure = error.what()});
    }
}

void SoftwareUpdateManager::updateFound(const UpdateManifest& update) {
    if (!userCheckRunning_) return;
    setCheckStatus({.phase = UpdateCheckStatus::Phase::downloading,
                    .version = update.version,
                    .notes = update.notes,
                    .total = update.length});
}

void SoftwareUpdateManager::downloadProgressed(std::uint64_t received, std::uint64_t total) {
    // Needs the phase set by `updateFound`, so a late report after a cancelled or failed check
    // cannot bring the download display back.
    if (!userCheckRunning_ || checkStatus_.phase != UpdateCheckStatus::Phase::downloading) return;
    // Changed in a copy: `setCheckStatus` compares with the current status, and a change made in
    // place would look equal and emit nothing.
    auto status = checkStatus_;
    status.received = received;
    status.total = total;
    setCheckStatus(std::move(status));
}

void SoftwareUpdateManager::updateCycleCancelled() {
    userCheckRunning_ = false;
    // If an earlier release still waits for the quit, this shows it as ready again.
    setCheckStatus(restingStatus());
}

void SoftwareUpdateManager::relaunchInstalledUpdate(const std::filesystem::path& program) {
    ready_.reset();
    setIsReadyToInstallOnQuit(false);
    setCheckStatus(restingStatus());
    // The new version's agent starts through the installation's link; the lease held while the
    // versions switched goes first so that it can.
    MonitorClient::releaseInstallationLease();
    resumeMonitorIfEnabled();
    if (environment_.testMode.value_or(processIsInTestMode()) || !relaunch_) {
        Log::info(kLogCategory, "Update installed; no relaunch in this process");
        return;
    }
    Log::info(kLogCategory, "Update installed; relaunching " + program.string());
    relaunch_(program);
}

// ---- installation --------------------------------------------------------------------------------

void SoftwareUpdateManager::installIfReady() {
    if (gate().isBusy()) return;
    // One stop at a time: with a tick each second and a stop that takes five, the ticks in between
    // return here.
    if (stoppingMonitor_ || !pendingInstallation_) return;
    stoppingMonitor_ = true;
    stopMonitor([this](bool stopped) {
        stoppingMonitor_ = false;
        if (!stopped) {
            // The action and the poll stay: the next tick tries again.
            reportMonitorShutdownTimeout();
            return;
        }
        // Work may have begun, or the installation may have been dropped, while the monitor was
        // stopping, so both are asked again. If only the gate is busy, the action and the poll
        // stay, and a later tick repeats the whole sequence.
        if (!gate().isBusy() && pendingInstallation_) {
            // Moved out first because `clearPendingInstallation` empties the member, and called
            // last so that the engine's next callbacks find the waiting state already cleared.
            auto resume = std::move(pendingInstallation_);
            clearPendingInstallation();
            Log::info(kLogCategory, "Monitor stopped; resuming installation");
            resume();
            return;
        }
        MonitorClient::releaseInstallationLease();
        resumeMonitorIfEnabled();
    });
}

void SoftwareUpdateManager::clearPendingInstallation() {
    pendingInstallation_ = nullptr;
    installationPoll_.reset();
    setIsWaitingToInstall(false);
}

SoftwareUpdateManager::TerminationReply SoftwareUpdateManager::applicationShouldTerminate(std::function<void(bool)> reply) {
    // With no release ready the quit goes on at once, and a busy gate cancels it before the
    // monitor is touched. Otherwise the answer comes later, and every path of the callback below
    // calls `reply` exactly once.
    if (!isReadyToInstallOnQuit_) return TerminationReply::terminateNow;
    if (gate().isBusy()) return TerminationReply::cancel;
    stopMonitor([this, reply = std::move(reply)](bool stopped) {
        if (!stopped) {
            reply(false);
            reportMonitorShutdownTimeout();
            return;
        }
        if (gate().isBusy()) {
            reply(false);
            MonitorClient::releaseInstallationLease();
            resumeMonitorIfEnabled();
            return;
        }
        // A failed installation has been reported (the message says why, the release is no longer
        // ready and the agent runs again): the application stays open, and the next quit ends it.
        if (updater_ && updater_->stagedUpdate() && !updater_->installOnQuit()) {
            reply(false);
            return;
        }
        // The agent runs again (the new version's, through the installation's link) rather than
        // staying stopped until the next login.
        MonitorClient::releaseInstallationLease();
        resumeMonitorIfEnabled();
        reply(true);
    });
    return TerminationReply::terminateLater;
}

void SoftwareUpdateManager::stopMonitor(std::function<void(bool)> done) {
    // The stop runs in the background so the main thread does not wait for it. The path and the
    // timeout are copied, so that thread does not read `environment_`, and `done` is posted back
    // to the main executor because the callbacks change members and emit signals.
    BackgroundActivity::start([main = std::shared_ptr<MainExecutor>(main_), databaseURL = environment_.databaseURL,
            timeout = environment_.monitorStopTimeout, done = std::move(done)] {
        const bool stopped = MonitorClient::stopForUpdate(databaseURL, timeout, true);
        main->post([done, stopped] { done(stopped); });
    });
}

void SoftwareUpdateManager::resumeMonitorIfEnabled() {
    // Read again at each call, so a monitor switched off while an update was waiting is not
    // resumed. The environment's function, when there is one, replaces the stored setting.
    const bool enabled = environment_.monitorEnabled
                             ? environment_.monitorEnabled()
                             : AppSettingsSnapshot::current(SharedAppContainer::userDefaults()).incomingMonitorEnabled;
    if (!enabled) return;
    // Made on first need and then kept, so the installation is located only once for it.
    if (!environment_.loginItems) environment_.loginItems = installedLoginItem();
    environment_.loginItems->resumeRegisteredMonitor();
}

// ---- published values ----------------------------------------------------------------------------

QDateTime SoftwareUpdateManager::lastCheckDateTime() const {
    if (!state_.lastCheckDate) return {};
    // Seconds become whole milliseconds and the rest is cut off: 1.2345 s gives 1234. Without a
    // date the result above is an invalid QDateTime.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(state_.lastCheckDate->secondsSince1970() * 1000), Qt::UTC);
}

void SoftwareUpdateManager::mirror(const UpdaterState& state) {
    // The whole state is replaced before the first signal, so a slot that reads several properties
    // sees them all from the same state.
    const UpdaterState old = std::exchange(state_, state);
    if (old.canCheckForUpdates != state.canCheckForUpdates) emit canCheckForUpdatesChanged();
    if (old.automaticallyChecks != state.automaticallyChecks) emit automaticallyChecksChanged();
    if (old.automaticallyDownloads != state.automaticallyDownloads) emit automaticallyDownloadsChanged();
    if (old.allowsAutomaticUpdates != state.allowsAutomaticUpdates) emit allowsAutomaticUpdatesChanged();
    if (old.lastCheckDate != state.lastCheckDate) emit lastCheckDateChanged();
}

void SoftwareUpdateManager::setIsAvailable(bool value) {
    // The setters here share this order: an equal value returns without a signal, and a new one is
    // stored before its signal, so slots read the new value.
    if (isAvailable_ == value) return;
    isAvailable_ = value;
    emit isAvailableChanged();
}

void SoftwareUpdateManager::setErrorMessage(std::optional<std::string> value) {
    if (errorMessage_ == value) return;
    errorMessage_ = std::move(value);
    emit errorMessageChanged();
}

void SoftwareUpdateManager::setIsWaitingToInstall(bool value) {
    if (isWaitingToInstall_ == value) return;
    isWaitingToInstall_ = value;
    emit isWaitingToInstallChanged();
}

UpdateCheckStatus SoftwareUpdateManager::restingStatus() const {
    // Depends on `ready_` alone, so callers set or clear that first.
    if (!ready_) return {};
    return {.phase = UpdateCheckStatus::Phase::ready, .version = ready_->version, .notes = ready_->notes};
}

void SoftwareUpdateManager::setCheckStatus(UpdateCheckStatus status) {
    if (checkStatus_ == status) return;
    checkStatus_ = std::move(status);
    emit checkStatusChanged();
}

void SoftwareUpdateManager::setIsReadyToInstallOnQuit(bool value) {
    if (isReadyToInstallOnQuit_ == value) return;
    isReadyToInstallOnQuit_ = value;
    emit isReadyToInstallOnQuitChanged();
}

} // namespace veradon
