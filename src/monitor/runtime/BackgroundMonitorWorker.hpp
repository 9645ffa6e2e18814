#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/incoming/MonitorStatus.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/store/FingerprintStore.hpp"
#include "monitor/notify/IncomingNotificationDispatcher.hpp"
#include "monitor/runtime/AgentLoop.hpp"
#include "monitor/watching/LibraryMonitorService.hpp"
#include "platform/base/Date.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/events/FileEventHub.hpp"

namespace veradon {

class IncomingQueueProcessor;
class IncrementalScanPipeline;
class VideoScanner;

// The agent's one long-lived object. It owns the agent's database connection, the queue processor,
// one event stream per monitored root, the notification dispatcher and the status the application
// reads; it follows the application's commands and settings at every wake, and stops itself for an
// update or when the monitor is switched off.
//
// Every member runs on the agent's loop thread. The processing loop (one queued file, or else one
// library file to prepare, per pass, each pass under its own background lease) runs on a thread of
// its own that only posts its results back to the loop.
class BackgroundMonitorWorker {
public:
    // What the worker needs from the program around it.
    struct Environment {
        AgentLoop& loop;
        FileEventHub& hub;
        // "authorized", "denied" or "notDetermined", asked at every wake.
        std::function<std::string()> notificationAuthorization;
        IncomingNotificationDispatcher::Deliver deliver;
        IncomingNotificationDispatcher::ExistingIdentifiers existingIdentifiers;
        // Ends the program (after the worker has stopped).
        std::function<void()> terminate;
        // The pause before the first retry after a failure to record what happened (a
        // reconciliation, a wake's catching up; typically another program holding the database's
        // lock), doubling with each further failure up to the longest.
        std::chrono::milliseconds firstRetry = std::chrono::seconds(3);
        std::chrono::milliseconds longestRetry = std::chrono::seconds(30);
    };

    // Opens the database (the shared container's when no path is given); throws when it cannot.
    BackgroundMonitorWorker(Environment environment, std::optional<std::filesystem::path> databaseURL = std::nullopt);
    ~BackgroundMonitorWorker();
    BackgroundMonitorWorker(const BackgroundMonitorWorker&) = delete;
    BackgroundMonitorWorker& operator=(const BackgroundMonitorWorker&) = delete;

    // Makes this process the running agent and brings the streams up; false when another agent
    // holds the single-instance lock. Throws when the lock, the first status or the streams fail.
    bool start();
    // Catches up with commands, settings, notification permission, power and the application's
    // foreground work. During the pause announced after a failure it starts no work on the queue:
    // the announced retry does. Never throws: failures become the "unavailable" state.
    void wake(bool restartStreams);
    // Stops for good, as for a termination signal: no new work, the running pass is cancelled and
    // joined (its database step completes or rolls back), the status says "stopped", the
    // single-instance lease is released and the program is ended. Once only; call after `start()`.
    void shutDown();

    const MonitorStatus& status() const { return status_; }
    // Whether a pass over the queue (and the library's preparation) is running.
    bool isProcessing() const { return processingActive_; }
    // When the worker wakes again by itself (a retry after a failure, due arrivals, a wait), if it
    // does before the periodic wake.
    std::optional<Date> nextRetry() const { return retryAt_; }
    const std::filesystem::path& databaseURL() const { return store_->databaseURL(); }

private:
    void publishStatus();
    void scheduleRetry(Date at, bool restart);
    // After a failure: announces the next pause of the back-off and wakes again after it. Until
    // then further failures are not retried sooner, and nothing else brings the retry closer.
    void retryAfterFailure();
    // After a success: the next failure starts the back-off afresh.
    void recovered();
    void retryWake();
    void scheduleNotifications();
    void restartStreams();
    // Stops every stream and forgets the changes that wait for their replay.
    void stopStreams();
    // Whether a monitored root can be watched now that is not, or is watched and cannot be.
    bool rootAvailabilityChanged();
    void reconcile(const LibraryMonitorChange& change);
    void startProcessingIfNeeded();
    void drain(const std::stop_token& stop);
    void prepareOne(const FileURL& url);
    void finishDrain();
    void cancelProcessing();
    void stop();
    void armSafetyWake();
    AppSettingsSnapshot settings();
    bool heavyWorkAllowed(const AppSettingsSnapshot& settings) const;
    // Runs `task` on the loop while the worker lives (from the processing thread).
    void postToLoop(std::function<void()> task);

    Environment environment_;
    std::shared_ptr<FingerprintStore> store_;
    std::shared_ptr<VideoScanner> scanner_;
    std::shared_ptr<IncrementalScanPipeline> pipeline_;
    std::unique_ptr<IncomingQueueProcessor> processor_;
    std::unique_ptr<MonitorWorkloadLease> singleton_;
    std::map<std::string, std::unique_ptr<LibraryMonitorService>> monitors_;
    // The streams must be restarted: a restart failed, or a failed change waits for its replay.
    bool streamsStale_ = false;
    // By root id, the change whose reconciliation failed. The next change of the root carries it, so
    // that no cursor moves past it; a restart of the streams replays it from the stored cursor.
    std::map<std::string, LibraryMonitorChange> unreconciled_;
    int failures_ = 0; // in a row, for the back-off
    std::optional<std::string> failedWakeReason_; // the error of the last wake, until one succeeds
    std::jthread processing_;
    bool processingActive_ = false;
    std::optional<AgentLoop::TimerID> retry_;
    std::unique_ptr<IncomingNotificationDispatcher> notifications_;
    bool heavyWorkWasAllowed_ = false;
    std::optional<AgentLoop::TimerID> safetyWake_;
    MonitorStatus status_;
    bool stopped_ = false;
    std::optional<Uuid> shutdownCommand_;
    Date countsUpdatedAt_ = Date::distantPast();
    std::optional<Date> retryAt_;
    std::optional<Date> backoffUntil_; // the retry announced after a failure, until it comes
    bool retryRestartsStreams_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace veradon
