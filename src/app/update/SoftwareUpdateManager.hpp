#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "app/update/SoftwareUpdateConfiguration.hpp"
#include "app/update/UpdateCheckStatus.hpp"
#include "app/update/SoftwareUpdater.hpp"
#include "app/update/SoftwareUpdaterDelegate.hpp"
#include "platform/base/Json.hpp"

class QTimer;

namespace veradon {

class LoginItemControlling;
class MainExecutor;
class QtMainExecutor;
class UpdateInstallationGate;

// The application's view of software updates: starts the update engine once after validating this
// build's update configuration, mirrors the engine's state into properties for the settings window
// and the menu, and, as the engine's delegate, holds an installation back while work runs and until
// the monitor agent has stopped. It also answers the application's quit while an update waits
// (`applicationShouldTerminate`), installing it and starting the agent again afterwards. For the
// update dialog it follows the check the user asked for (`checkStatus`), and it runs Install and
// Relaunch: postponed while work runs and until the agent has stopped, then the versions switch and
// the relaunch handler ends the application in favour of the new version.
//
// Threading: main thread only. Stopping the agent waits on a worker thread; its answer comes back
// through the main thread.
class SoftwareUpdateManager final : public QObject, public SoftwareUpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY isAvailableChanged)
    Q_PROPERTY(bool updatesItself READ updatesItself CONSTANT)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecks READ automaticallyChecks WRITE setAutomaticallyChecks NOTIFY automaticallyChecksChanged)
    Q_PROPERTY(bool automaticallyDownloads READ automaticallyDownloads WRITE setAutomaticallyDownloads NOTIFY automaticallyDownloadsChanged)
    Q_PROPERTY(bool allowsAutomaticUpdates READ allowsAutomaticUpdates NOTIFY allowsAutomaticUpdatesChanged)
    Q_PROPERTY(QDateTime lastCheckDate READ lastCheckDateTime NOTIFY lastCheckDateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isWaitingToInstall READ isWaitingToInstall NOTIFY isWaitingToInstallChanged)
    Q_PROPERTY(bool isReadyToInstallOnQuit READ isReadyToInstallOnQuit NOTIFY isReadyToInstallOnQuitChanged)

public:
    // The reply to a quit request: quit now, stay, or wait for the answer passed to the callback.
    enum class TerminationReply { terminateNow, cancel, terminateLater };

    struct Environment {
        // Test mode (no engine); empty: whether VERADON_TEST_MODE is set.
        std::optional<bool> testMode;
        // The information dictionary to validate; empty: this build's.
        std::optional<Json> info;
        // Makes the engine for a valid configuration; empty: the network engine of this installation.
        std::function<std::unique_ptr<SoftwareUpdater>(SoftwareUpdaterDelegate&, const SoftwareUpdateConfiguration&,
                                                       std::shared_ptr<MainExecutor>)>
            makeUpdater;
        // The gate asked before installing; null: the application's.
        UpdateInstallationGate* gate = nullptr;
        // The database whose agent is stopped; empty: the default one.
        std::optional<std::filesystem::path> databaseURL;
        double monitorStopTimeout = 10;
        // The agent's login item, resumed after an installation; null: the installed agent's.
        std::shared_ptr<LoginItemControlling> loginItems;
        // Whether the monitor is switched on; empty: the shared settings.
        std::function<bool()> monitorEnabled;
        std::chrono::milliseconds pollInterval{1000};
        // This build's version text; empty: this build's.
        std::string currentVersion;
    };
    // Ends the application and starts `program` in its place (set by the application).
    using RelaunchHandler = std::function<void(const std::filesystem::path& program)>;

    // The application's manager, made on first use.
    static SoftwareUpdateManager& shared();

    SoftwareUpdateManager();
    explicit SoftwareUpdateManager(Environment environment, QObject* parent = nullptr);
    ~SoftwareUpdateManager() override;

    // Starts the engine once per process; nothing in test mode, nor in a build without a feed (one
    // informational log line, no error: such a build is updated by whoever installed it).
    void start();
    Q_INVOKABLE void checkForUpdates();
    // Stops the check or download the user started; the status returns to what it was before it
    // (ready when a release still waits, else idle).
    Q_INVOKABLE void cancelCheck();
    // Installs the waiting release and relaunches, once no work runs and the agent has stopped;
    // nothing without a release waiting or while one waits already.
    Q_INVOKABLE void installAndRelaunch();
    void setRelaunchHandler(RelaunchHandler handler) { relaunch_ = std::move(handler); }
    void setAutomaticallyChecks(bool value);
    void setAutomaticallyDownloads(bool value);
    // Shows that the agent did not stop in time and the installation was postponed.
    void reportMonitorShutdownTimeout();

    // The application asks to quit. Without an update ready: terminateNow. While work runs: cancel,
    // without a message. Otherwise terminateLater: the agent is asked to stop (up to the time-out),
    // then `reply` gets true (the update was installed; the agent runs again when the monitor is on)
    // or false (work started meanwhile, the agent did not stop, or the installation failed: the
    // message says why and the release is no longer ready), always on the main thread.
    TerminationReply applicationShouldTerminate(std::function<void(bool terminate)> reply);

    bool isAvailable() const { return isAvailable_; }
    // Whether this build names an update feed; false: it does not update itself (a distribution
    // package, a build tree), whatever start() does.
    bool updatesItself() const { return updatesItself_; }
    bool canCheckForUpdates() const { return state_.canCheckForUpdates; }
    bool automaticallyChecks() const { return state_.automaticallyChecks; }
    bool automaticallyDownloads() const { return state_.automaticallyDownloads; }
    bool allowsAutomaticUpdates() const { return state_.allowsAutomaticUpdates; }
    const std::optional<Date>& lastCheckDate() const { return state_.lastCheckDate; }
    QDateTime lastCheckDateTime() const;
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    QString errorMessageText() const { return errorMessage_ ? QString::fromStdString(*errorMessage_) : QString(); }
    bool isWaitingToInstall() const { return isWaitingToInstall_; }
    bool isReadyToInstallOnQuit() const { return isReadyToInstallOnQuit_; }
    // The engine once started (also after a failed start); null before, in test mode and without a
    // valid configuration.
    SoftwareUpdater* updater() const { return updater_.get(); }
    bool isStoppingMonitor() const { return stoppingMonitor_; }
    const UpdateCheckStatus& checkStatus() const { return checkStatus_; }
    std::string currentVersion() const;

    // The engine's callbacks.
    bool mayPerformUpdateCheck(CheckKind kind) override;
    bool willInstallUpdateOnQuit(const UpdateManifest& update, std::function<void()> installImmediately) override;
    bool shouldPostponeRelaunch(const UpdateManifest& update, std::function<void()> resume) override;
    void updateCycleAborted(const UpdateError& error) override;
    void updateFound(const UpdateManifest& update) override;
    void downloadProgressed(std::uint64_t received, std::uint64_t total) override;
    void updateCycleCancelled() override;
    void relaunchInstalledUpdate(const std::filesystem::path& program) override;

signals:
    void isAvailableChanged();
    void canCheckForUpdatesChanged();
    void automaticallyChecksChanged();
    void automaticallyDownloadsChanged();
    void allowsAutomaticUpdatesChanged();
    void lastCheckDateChanged();
    void errorMessageChanged();
    void isWaitingToInstallChanged();
    void isReadyToInstallOnQuitChanged();
    void checkStatusChanged();

private:
    void installIfReady();
    void clearPendingInstallation();
    // Runs the agent's stop on a worker thread; `done` gets whether it stopped, on the main thread.
    void stopMonitor(std::function<void(bool)> done);
    void resumeMonitorIfEnabled();
    UpdateInstallationGate& gate() const;
    void mirror(const UpdaterState& state);
    void setIsAvailable(bool value);
    void setErrorMessage(std::optional<std::string> value);
    void setIsWaitingToInstall(bool value);
    void setIsReadyToInstallOnQuit(bool value);
    void setCheckStatus(UpdateCheckStatus status);
    // The status once the user's check is over or none runs: the waiting release, else idle.
    UpdateCheckStatus restingStatus() const;

    Environment environment_;
    Json info_;
    bool updatesItself_ = false;
    std::shared_ptr<QtMainExecutor> main_;
    std::unique_ptr<SoftwareUpdater> updater_;
    bool started_ = false;
    bool isAvailable_ = false;
    UpdaterState state_;
    std::optional<std::string> errorMessage_;
    bool isWaitingToInstall_ = false;
    bool isReadyToInstallOnQuit_ = false;
    std::function<void()> pendingInstallation_;
    std::unique_ptr<QTimer> installationPoll_;
    bool stoppingMonitor_ = false;
    UpdateCheckStatus checkStatus_;
    bool userCheckRunning_ = false;
    std::optional<UpdateManifest> ready_;
    RelaunchHandler relaunch_;
};

} // namespace veradon
