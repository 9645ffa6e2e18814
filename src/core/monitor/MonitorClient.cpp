#include "core/monitor/MonitorClient.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/monitor/MonitorIPC.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

namespace {

constexpr std::string_view kLogCategory = "MonitorClient";
constexpr auto kStopAttemptInterval = std::chrono::milliseconds(100);

// The singleton lease kept while an update is installed, with the database it belongs to.
struct InstallationLease {
    std::filesystem::path databaseURL;
    std::unique_ptr<MonitorWorkloadLease> lease;
};

std::mutex installationMutex;
std::optional<InstallationLease> installationLease;

// A stop command still pending when the caller gives up must not stop the agent later, when no one
// is left to start it again. One the agent has already taken stays: that agent is on its way out.
void withdrawStopCommands(FingerprintStore& store, const std::vector<Uuid>& commands) noexcept {
    for (const auto& id : commands) {
        try {
            store.withdrawMonitorCommand(id);
        } catch (const std::exception& error) {
            Log::error(kLogCategory, "Monitor stop command could not be withdrawn: " + std::string(error.what()));
        }
    }
}

} // namespace

Uuid MonitorClient::send(MonitorCommand::Action action, FingerprintStore& store) {
    MonitorCommand command;
    command.action = action;
    store.saveMonitorCommand(command);
    MonitorIPC::post(MonitorIPC::wake);
    return command.id;
}

bool MonitorClient::stopForUpdate(const std::optional<std::filesystem::path>& databaseURL, double timeout,
                                  bool holdForInstallation) {
    try {
        FingerprintStore store(databaseURL);
        {
            std::lock_guard lock(installationMutex);
            if (installationLease) return installationLease->databaseURL == store.databaseURL();
        }

        const auto start = std::chrono::steady_clock::now();
        const auto limit = std::chrono::duration<double>(std::max(timeout, 0.0));
        std::optional<MonitorCommand> pending; // the last stop command this call wrote
        std::vector<Uuid> written;             // every one of them, withdrawn when the wait ends in vain
        try {
            for (;;) {
                cancellation::checkCancellation();
                if (auto lease = MonitorWorkloadLease::tryBackground(store.databaseURL(), true)) {
                    // No agent runs.
                    if (holdForInstallation) {
                        std::lock_guard lock(installationMutex);
                        installationLease = InstallationLease{store.databaseURL(), std::move(lease)};
                    }
                    return true;
                }
                const auto status = store.monitorStatus();
                if (status && status->isProcessAlive() &&
                    (!pending || !pending->targetProcessID || *pending->targetProcessID != status->processID)) {
                    MonitorCommand command;
                    command.action = MonitorCommand::Action::stopForUpdate;
                    command.targetProcessID = status->processID;
                    store.saveMonitorCommand(command);
                    pending = command;
                    written.push_back(command.id);
                    MonitorIPC::post(MonitorIPC::wake);
                }
                if (std::chrono::steady_clock::now() - start >= limit) {
                    withdrawStopCommands(store, written);
                    return false;
                }
                cancellation::sleepFor(kStopAttemptInterval);
            }
        } catch (...) {
            withdrawStopCommands(store, written);
            throw;
        }
    } catch (const CancellationError&) {
        return false; // the caller stopped waiting: nothing failed
    } catch (const std::exception& error) {
        Log::error(kLogCategory, "Monitor shutdown failed: " + std::string(error.what()));
        return false;
    }
}

void MonitorClient::releaseInstallationLease() {
    std::unique_ptr<MonitorWorkloadLease> released;
    {
        std::lock_guard lock(installationMutex);
        if (installationLease) released = std::move(installationLease->lease);
        installationLease.reset();
    }
    // `released` gives the lock back here, outside the mutex.
}

} // namespace veradon
