#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/update/HttpsURL.hpp"
#include "app/update/SoftwareUpdaterDelegate.hpp"
#include "app/update/UpdateInstaller.hpp"
#include "app/update/UpdateManifest.hpp"
#include "app/update/UpdaterSettings.hpp"
#include "app/update/UpdaterState.hpp"

class QTimer;

namespace veradon {

class MainExecutor;
class UpdateTransport;

// The update engine: checks the signed feed, downloads and verifies a newer release, unpacks it
// beside the installed versions, and switches to it when the application quits (or at once, when
// the owner lets an install-and-relaunch go ahead). One update cycle runs at a time on a worker
// thread; its outcome reaches the delegate on the main executor. The automatic-check and
// automatic-download settings and the last check date live in the engine's own settings file.
//
// Threading: main thread only; the cycle's worker thread touches only what it was given.
class SoftwareUpdater {
public:
    struct Environment {
        HttpsURL feedURL;
        std::vector<std::uint8_t> publicKey; // raw 32 bytes
        std::uint64_t currentBuild = 0;
        std::string architecture;
        // The per-user installation this program runs from; without one the engine cannot start.
        std::optional<UpdateInstaller> installation;
        std::filesystem::path downloadsFolder;
        std::filesystem::path settingsFile;
        std::shared_ptr<UpdateTransport> transport;
        std::shared_ptr<MainExecutor> main;
        // How often automatic checks run, and how long the first one waits after start-up (so it
        // never competes with launching).
        std::chrono::milliseconds checkInterval = std::chrono::hours(24);
        std::chrono::milliseconds firstAutomaticCheckDelay = std::chrono::minutes(1);
    };

    SoftwareUpdater(Environment environment, SoftwareUpdaterDelegate& delegate);
    ~SoftwareUpdater();
    SoftwareUpdater(const SoftwareUpdater&) = delete;
    SoftwareUpdater& operator=(const SoftwareUpdater&) = delete;

    // Reads the settings and, with automatic checking on, schedules the next check. Throws
    // UpdateError(unavailable) when this program is no self-updating installation.
    void start();

    const UpdaterState& state() const { return state_; }
    // Calls `observer` at once with the current state and again after every change.
    void observeState(std::function<void(const UpdaterState&)> observer);

    // A check the user asked for: a newer release is downloaded, verified and unpacked at once.
    // Nothing happens unless `canCheckForUpdates`.
    void checkForUpdates();
    // A scheduled check: downloads only with automatic downloading on; otherwise a newer release is
    // only remembered as `availableUpdate`.
    void checkInBackground();
    void setAutomaticallyChecks(bool value);
    void setAutomaticallyDownloads(bool value);
    // Stops the running check or download; the delegate hears `updateCycleCancelled` once the worker
    // has let go. Nothing happens without a running cycle.
    void cancelCheck();

    // The release unpacked and waiting for the quit; the one a background check found.
    const std::optional<UpdateManifest>& stagedUpdate() const { return staged_; }
    const std::optional<UpdateManifest>& availableUpdate() const { return available_; }

    // Installs the staged release and asks the delegate to relaunch, unless the delegate postpones;
    // then it happens when the delegate runs the resume action.
    void installAndRelaunch();
    // The quit side: switches to the staged release. True when it did. A failed installation (of
    // either kind) is logged and reported to the delegate as an aborted cycle, the release no longer
    // staged (a later check stages it again while its unpacked folder is there).
    bool installOnQuit();

private:
    struct Cycle;
    void runCycle(SoftwareUpdaterDelegate::CheckKind kind, bool download);
    void finishCycle(const std::shared_ptr<Cycle>& cycle);
    // Switches to the staged release; true when it did.
    bool install(bool relaunch);
    void scheduleAutomaticCheck();
    void saveSettings();
    void setState(UpdaterState state);

    Environment environment_;
    SoftwareUpdaterDelegate& delegate_;
    UpdaterSettings settings_;
    UpdaterState state_;
    std::function<void(const UpdaterState&)> observer_;
    std::optional<UpdateManifest> staged_;
    std::optional<UpdateManifest> available_;
    bool started_ = false;
    bool cycleRunning_ = false;
    std::shared_ptr<Cycle> cycle_;
    std::unique_ptr<QTimer> automaticCheck_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace veradon
