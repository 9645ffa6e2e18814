/*
 * Runs the agent as a series of wakes on the loop thread: a wake applies stored commands and
 * settings, matches the event streams to the folders that can be read, and starts a processing
 * thread if work is due. File changes enter through `reconcile`, become queue entries in the
 * store, and are picked up by `drain` on that thread, which hands its results back through
 * `postToLoop`. Failures to record changes meet in `retryAfterFailure`, and sooner or later
 * wake-ups share the single timer kept by `scheduleRetry`. `start` has to come first, since it
 * takes the single-instance lease that `stop` gives back.
 */
#include "monitor/runtime/BackgroundMonitorWorker.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "core/base/ErrorDescription.hpp"
#include "core/base/Localization.hpp"
#include "core/matching/MatchEngine.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/model/library/FileIdentitySnapshot.hpp"
#include "core/monitor/MonitorIPC.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "monitor/indexing/IncrementalScanPipeline.hpp"
#include "monitor/indexing/IndexPreparation.hpp"
#include "monitor/queue/IncomingQueueProcessor.hpp"
#include "monitor/queue/SystemResourcePolicy.hpp"
#include "monitor/runtime/MonitorDrain.hpp"
#include "monitor/runtime/MonitorRuntime.hpp"
#include "monitor/watching/IncomingFileEventIndexer.hpp"
#include "monitor/watching/RootPaths.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/log/Log.hpp"

namespace veradon {
namespace {

using State = MonitorStatus::State;
constexpr std::string_view kLogPrefix = "VeradonMonitor";
// The interval of the wake that comes even if nothing else asks for one. `armSafetyWake` casts it
// to whole seconds, so a fraction would be dropped.
constexpr double kSafetyWakeSeconds = 60;

// Turns a date into a delay, because the loop's timers run on the steady clock. A date 2.5 s ahead
// gives 2.5 s; one already 4 s past gives zero instead of a negative delay.
AgentLoop::Clock::duration untilDate(Date at) {
    const double seconds = std::max(0.0, at.secondsSince(Date::now()));
    return std::chrono::duration_cast<AgentLoop::Clock::duration>(std::chrono::duration<double>(seconds));
}

// `stat` follows symbolic links, so a link to a folder passes. Both permissions are needed: read
// to list the folder, execute to reach what is in it. A folder that is gone fails at `stat` and
// counts as unreadable.
bool isReadableFolder(const FileURL& url) {
    struct stat info {};
    return ::stat(url.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(url.path().c_str(), R_OK | X_OK) == 0;
}

} // namespace

BackgroundMonitorWorker::BackgroundMonitorWorker(Environment environment, std::optional<std::filesystem::path> databaseURL)
    : environment_(std::move(environment)) {
    // The store comes first because the dispatcher, scanner, pipeline and processor created below
    // are all built on it.
    store_ = std::make_shared<FingerprintStore>(databaseURL);
    notifications_ = std::make_unique<IncomingNotificationDispatcher>(
        environment_.loop, store_->databaseURL(), environment_.deliver, environment_.existingIdentifiers);
    scanner_ = std::make_shared<VideoScanner>(store_, VideoContentExtractorFactory::makeDefault());
    pipeline_ = std::make_shared<IncrementalScanPipeline>(scanner_, store_, MatchEngine{}, true);
    // The callback captures this copy of the pointer and not `this`, so it holds the store by
    // itself and reads the settings afresh at each call.
    std::shared_ptr<FingerprintStore> store = store_;
    processor_ = std::make_unique<IncomingQueueProcessor>(
        store_, pipeline_, [store] { return MonitorRuntime::currentConfiguration(*store).incomingMonitorSettings(); });
}

BackgroundMonitorWorker::~BackgroundMonitorWorker() {
    *alive_ = false;
    // The thread uses the store, scanner and processor through `this`, so it has to end before any
    // member goes. Tasks it has already posted find the flag false, or gone, and do nothing.
    if (processing_.joinable()) {
        processing_.request_stop();
        processing_.join();
    }
    for (auto& [id, monitor] : monitors_) monitor->stop();
    // The timer callbacks capture `this` without checking `alive_`; cancelling them is what keeps
    // them from running on a destroyed worker.
    if (retry_) environment_.loop.cancel(*retry_);
    if (safetyWake_) environment_.loop.cancel(*safetyWake_);
}

AppSettingsSnapshot BackgroundMonitorWorker::settings() { return MonitorRuntime::currentConfiguration(*store_); }

// Asks the policy as if the monitor were on and not paused, so the answer reflects the remaining
// conditions. Callers test the two switches themselves.
bool BackgroundMonitorWorker::heavyWorkAllowed(const AppSettingsSnapshot& current) const {
    IncomingMonitorSettings asked = current.incomingMonitorSettings();
    asked.enabled = true;
    asked.paused = false;
    return SystemResourcePolicy::permission(asked).allowsHeavyWork;
}

// The flag is held weakly and tested twice over: an expired pointer means the worker is gone, a
// false value that its destructor has begun. This is what allows the posted tasks to capture
// `this`.
void BackgroundMonitorWorker::postToLoop(std::function<void()> task) {
    std::weak_ptr<bool> alive = alive_;
    environment_.loop.post([alive, task = std::move(task)] {
        if (const auto living = alive.lock(); living && *living) task();
    });
}

// ---- status, retries, notifications ------------------------------------------------------------

void BackgroundMonitorWorker::publishStatus() {
    // Throws when the store fails, so callers outside a guarded block have to expect that. The
    // status is saved before the change is announced, so whoever reacts to the announcement finds
    // the new values.
    status_.updatedAt = Date::now();
    status_.pendingCount = store_->pendingQueueCount();
    // The preparation count is refreshed only when the last one is over 5 s old; a call 3 s later
    // publishes the old number. Setting `countsUpdatedAt_` to the distant past forces a recount.
    if (Date::now().secondsSince(countsUpdatedAt_) > 5) {
        status_.preparationCount = store_->indexPreparationCount();
        countsUpdatedAt_ = Date::now();
    }
    store_->saveMonitorStatus(status_);
    MonitorIPC::post(MonitorIPC::changed);
}

// One timer serves all requests and the earliest date wins: with a retry due in 10 s, a request
// for 20 s changes nothing and one for 2 s replaces it. The restart flag is kept in either case,
// so a request that moves no timer still gets its restart.
void BackgroundMonitorWorker::scheduleRetry(Date at, bool restart) {
    retryRestartsStreams_ = retryRestartsStreams_ || restart;
    // During a back-off every other reason to come back (due arrivals, a restart, a wait) joins the
    // retry the log announced.
    if (backoffUntil_) at = std::max(at, *backoffUntil_);
    if (retryAt_ && *retryAt_ <= at) return;
    if (retry_) environment_.loop.cancel(*retry_);
    retryAt_ = at;
    // The floor of 100 ms keeps dates that are already due from turning into a loop of immediate
    // wakes.
    const auto delay = std::max<AgentLoop::Clock::duration>(untilDate(at), std::chrono::milliseconds(100));
    retry_ = environment_.loop.scheduleAfter(delay, [this] { retryWake(); });
}

void BackgroundMonitorWorker::retryAfterFailure() {
    // A failure within the back-off (a reconciliation and the catching up after it, failing on one
    // lock; a wake the application asked for) is covered by the retry already announced: it
    // neither lengthens the back-off nor brings the retry closer.
    if (backoffUntil_) return;
    // With the default 3 s and 30 s the pauses run 3, 6, 12, 24 and then 30 s, as 48 s exceeds the
    // limit. Capping the exponent at 20 keeps the shift within an `int` however long the failures
    // go on.
    const std::chrono::milliseconds pause =
        std::min<std::chrono::milliseconds>(environment_.longestRetry, environment_.firstRetry * (1 << std::min(failures_, 20)));
    const double seconds = std::chrono::duration<double>(pause).count();
    ++failures_;
    backoffUntil_ = Date::now().addingSeconds(seconds);
    Log::info(kLogPrefix, std::string(kLogPrefix) + " trying again in " + numbers::fixedDecimal(seconds, 1) + " s");
    // A sooner retry asked for before the failure waits for the announced one.
    if (retry_) environment_.loop.cancel(*retry_);
    // Both must be cleared before rescheduling. If `retryAt_` still held a sooner date,
    // `scheduleRetry` would return early, and with the old timer cancelled no retry would be left.
    retry_.reset();
    retryAt_.reset();
    scheduleRetry(*backoffUntil_, false);
}

// Leaves a retry timer that is already set in place; it then fires as an ordinary wake.
void BackgroundMonitorWorker::recovered() {
    failures_ = 0;
    backoffUntil_.reset();
}

void BackgroundMonitorWorker::retryWake() {
    // Stale streams turn the retry into a restart even if nobody asked for one. The flag and the
    // timer fields are cleared before `wake`, because `wake` may schedule the next retry and must
    // not have it wiped out. `failures_` stays, so another failure gets a longer pause.
    const bool restart = retryRestartsStreams_ || streamsStale_;
    retryRestartsStreams_ = false;
    retryAt_.reset();
    retry_.reset();
    // This is the announced attempt: its failure announces the next one.
    backoffUntil_.reset();
    wake(restart);
}

void BackgroundMonitorWorker::scheduleNotifications() {
    // The permission is read now and carried by value; the dispatcher runs in a later loop
    // callback, not inside the caller.
    const bool authorized = status_.notificationAuthorization == "authorized";
    postToLoop([this, authorized] { notifications_->schedule(authorized); });
}

// ---- streams -------------------------------------------------------------------------------------

void BackgroundMonitorWorker::restartStreams() {
    // Set before anything can throw: if a store call below fails, the flag is still up and the
    // next retry restarts the streams.
    streamsStale_ = true;
    const AppSettingsSnapshot current = settings();
    if (!current.incomingMonitorEnabled) {
        stopStreams();
        status_.availableRoots = 0;
        status_.unavailableRoots = 0;
        streamsStale_ = false;
        return;
    }
    // What the new streams need from the database is read and written while the running ones go
    // on: a database that fails here (another program holding its lock) leaves them watching.
    store_->activateAutomaticallyScannedRoots();
    const std::string volumeID = environment_.hub.historyID();
    std::vector<std::pair<LibraryRoot, std::string>> roots; // with the folder's normalized path
    std::int32_t unavailable = 0;
    for (LibraryRoot root : store_->libraryRoots()) {
        if (!root.monitorEnabled) continue;
        const auto url = root.url();
        if (!url || !isReadableFolder(*url)) {
            ++unavailable;
            continue;
        }
        // The history belongs to this process: a cursor stored by another one (or none) starts
        // afresh with one whole-root reconciliation that catches up with what happened meanwhile.
        if (root.eventVolumeID != volumeID || !root.lastEventID) {
            const std::uint64_t cursor = environment_.hub.lastEventID();
            store_->setRootEventVolume(volumeID, cursor, root.id);
            // `root` was read before the store was updated, so the copy is brought in line by
            // hand. The new stream is started from this copy and has to see the same cursor.
            root.eventVolumeID = volumeID;
            root.lastEventID = cursor;
            root.initialReconciliationPending = true;
        }
        roots.emplace_back(std::move(root), RootPaths::normalizedDirectoryPath(url->path()));
    }

    // The new streams replay every root from its stored cursor, failed changes included.
    stopStreams();
    status_.availableRoots = 0;
    status_.unavailableRoots = unavailable;
    bool initialFailed = false;
    std::set<std::string> watchedPaths; // the folders whose recorders stay
    for (const auto& [root, path] : roots) {
        auto service = std::make_unique<LibraryMonitorService>(environment_.hub, environment_.loop);
        std::weak_ptr<bool> alive = alive_;
        const bool started = service->start({root}, LibraryMonitorService::EventReplayMode::replayStored,
                                            [this, alive](const LibraryMonitorChange& change) {
                                                if (const auto living = alive.lock(); living && *living) reconcile(change);
                                            });
        // A folder can be readable and its stream still fail to start. Such a root gets no entry
        // in `monitors_`, so `rootAvailabilityChanged` reports it and the next wake outside a
        // pause tries again.
        if (!started) {
            ++status_.unavailableRoots;
            continue;
        }
        monitors_[root.id] = std::move(service);
        watchedPaths.insert(path);
        ++status_.availableRoots;
        if (root.initialReconciliationPending) {
            LibraryMonitorChange whole{root, {}, LibraryMonitorChange::ReconciliationScope::fullRoot, false};
            const auto result = IncomingFileEventIndexer::enqueueChangedVideos(
                whole, store_->databaseURL(), [this] { return settings(); }, kLogPrefix, volumeID);
            // A reconciliation that fails without asking for a retry is let go. The others are
            // noted, and the loop goes on so that one bad root does not keep the rest from being
            // watched.
            if (!result.reconciled && result.retry) {
                status_.reason = L10n::tr("A monitored folder is unavailable. Veradon will retry.");
                initialFailed = true;
            }
        }
    }
    // Collected after the loop, when `monitors_` holds just the roots whose streams started; only
    // those are named to the store for resuming, due one second from now.
    std::set<std::string> watched;
    for (const auto& [id, monitor] : monitors_) watched.insert(id);
    environment_.hub.releaseRecordersExcept(watchedPaths);
    store_->resumeVolumeUnavailableQueueItems(watched, Date::now().addingSeconds(1));
    countsUpdatedAt_ = Date::distantPast();
    status_.state = current.incomingMonitorPaused ? State::paused : State::watching;
    // A whole-root reconciliation that failed stays pending in the store: the next restart does it.
    streamsStale_ = initialFailed;
    if (initialFailed) retryAfterFailure();
}

void BackgroundMonitorWorker::stopStreams() {
    for (auto& [id, monitor] : monitors_) monitor->stop();
    monitors_.clear();
    unreconciled_.clear();
}

bool BackgroundMonitorWorker::rootAvailabilityChanged() {
    for (const auto& root : store_->libraryRoots()) {
        if (!root.monitorEnabled) continue;
        const auto url = root.url();
        // Compares what could be watched with what is: an unplugged disk is unreadable but still
        // has a stream, a disk plugged back in is readable but has none. Either mismatch answers
        // true. A root without a usable URL counts as unreadable.
        if ((url && isReadableFolder(*url)) != monitors_.contains(root.id)) return true;
    }
    return false;
}

void BackgroundMonitorWorker::reconcile(const LibraryMonitorChange& change) {
    if (stopped_) return;
    const std::string rootID = change.root ? change.root->id : std::string();
    LibraryMonitorChange combined = change;
    // An earlier change of this root that failed is taken out and joined with the new one, older
    // first, so both are tried together. If that fails too, the combined change goes back into the
    // map, and a third would build on both.
    if (const auto earlier = unreconciled_.find(rootID); earlier != unreconciled_.end()) {
        combined = earlier->second.followedBy(change);
        unreconciled_.erase(earlier);
    }
    const auto result = IncomingFileEventIndexer::enqueueChangedVideos(
        combined, store_->databaseURL(), [this] { return settings(); }, kLogPrefix, std::nullopt);
    // A success resets the back-off but leaves `streamsStale_` alone, so a restart that is still
    // owed is carried out by a later retry.
    if (result.reconciled) {
        recovered();
    } else if (result.retry) {
        unreconciled_[rootID] = std::move(combined);
        streamsStale_ = true;
        retryAfterFailure();
    }
    if (change.requiresStreamRestart()) scheduleRetry(Date::now().addingSeconds(1), true);
    wake(false);
}

// ---- processing ----------------------------------------------------------------------------------

void BackgroundMonitorWorker::startProcessingIfNeeded() {
    if (processingActive_ || stopped_) return;
    const AppSettingsSnapshot current = settings();
    if (!current.incomingMonitorEnabled || current.incomingMonitorPaused) {
        status_.state = State::paused;
        return;
    }
    // The application goes first: no thread is started while it waits for its turn, and the worker
    // looks again in 2 s.
    if (MonitorWorkloadLease::isForegroundRequestPending(store_->databaseURL())) {
        status_.state = State::waiting;
        status_.reason = L10n::tr("Waiting for the current file operation.");
        scheduleRetry(Date::now().addingSeconds(2), false);
        return;
    }
    const bool heavy = heavyWorkAllowed(current);
    // A read that fails counts as no work here and in the probes below, so none of them throws.
    bool queueWork = false;
    try {
        queueWork = store_->pendingQueueCount() > 0;
    } catch (const std::exception&) {
    }
    bool indexWork = false;
    if (heavy) {
        try {
            indexWork = store_->nextIndexPreparation(!SystemResourcePolicy::isConnectedToPower()).has_value();
        } catch (const std::exception&) {
        }
    }
    if (!queueWork && !indexWork) {
        status_.state = State::watching;
        status_.reason.reset();
        return;
    }
    // With only queued files left, a thread started before the first is due would find nothing to
    // do. If that is 40 s away, the retry is set for then. Pending index work skips this test
    // because it can run meanwhile.
    if (queueWork && !indexWork) {
        std::optional<Date> eligible;
        try {
            eligible = store_->nextQueueEligibilityDate();
        } catch (const std::exception&) {
        }
        if (eligible && *eligible > Date::now()) {
            scheduleRetry(*eligible, false);
            status_.state = State::waiting;
            return;
        }
    }
    if (processing_.joinable()) processing_.join();
    processingActive_ = true;
    processing_ = std::jthread([this](std::stop_token stop) {
        // Makes the stop token the one that `checkCancellation` sees on this thread, so code deep
        // inside a pass can notice a stop.
        cancellation::Scope scope(stop);
        drain(stop);
        // Reached after a failed drain too, since `drain` turns errors from its steps into a
        // posted status. Without this call `processingActive_` would stay true and no further
        // drain would start.
        postToLoop([this] { finishDrain(); });
    });
}

void BackgroundMonitorWorker::drain(const std::stop_token& stop) {
    const auto databaseURL = store_->databaseURL();
    std::unique_ptr<MonitorWorkloadLease> lease;
    // Shared by the steps: `mayContinue` sets it and `nextPreparation` reads it, so a pass that is
    // not allowed heavy work is offered no file to prepare.
    bool heavy = false;
    const auto publish = [this] {
        postToLoop([this] {
            try {
                publishStatus();
            } catch (const std::exception&) {
            }
        });
    };
    MonitorDrain::Steps steps;
    steps.mayContinue = [&] {
        // The lease is dropped before settings are read and a new one is tried, which gives the
        // application a chance to take it between passes. Settings changed during the last pass
        // take effect here.
        lease.reset();
        const AppSettingsSnapshot current = settings();
        if (!current.incomingMonitorEnabled || current.incomingMonitorPaused) return false;
        heavy = heavyWorkAllowed(current);
        // Without the lease: the application's; its release wakes us again.
        lease = MonitorWorkloadLease::tryBackground(databaseURL, false);
        return lease != nullptr;
    };
    steps.processPass = [&] {
        postToLoop([this] { status_.state = State::processing; });
        IncomingProcessingPassResult result = processor_->processPending(1);
        // The reason is copied because `result` is returned to the caller before the task runs. An
        // empty reason leaves the earlier text standing.
        postToLoop([this, reason = result.stoppedReason] {
            if (reason) status_.reason = reason;
            scheduleNotifications();
        });
        return result;
    };
    steps.nextPreparation = [&]() -> std::optional<FileURL> {
        if (!heavy) return std::nullopt;
        return store_->nextIndexPreparation(!SystemResourcePolicy::isConnectedToPower());
    };
    steps.prepare = [&](const FileURL& url) {
        postToLoop([this] { status_.state = State::preparingIndex; });
        prepareOne(url);
    };
    steps.expeditePending = [&] { store_->expeditePendingVerifications(); };
    steps.progressed = publish;
    try {
        const auto last = MonitorDrain::run(steps, stop);
        if (!last) return;
        postToLoop([this, result = *last] {
            // Both requests go through `scheduleRetry`, so the sooner one wins: a next attempt in
            // 20 s beats the 60 s that follow a stop with a reason. One second is the least, even
            // for an attempt already due.
            if (result.nextAttemptAt) scheduleRetry(std::max(*result.nextAttemptAt, Date::now().addingSeconds(1)), false);
            if (result.stoppedReason) {
                status_.reason = result.stoppedReason;
                scheduleRetry(Date::now().addingSeconds(60), false);
            }
        });
    } catch (const CancellationError&) {
    } catch (...) {
        // The text is made here, on the processing thread, because the current exception exists
        // only inside its handler. Only the string crosses to the loop.
        postToLoop([this, reason = describeError(std::current_exception())] {
            status_.reason = reason;
            scheduleRetry(Date::now().addingSeconds(15), false);
        });
    }
}

void BackgroundMonitorWorker::prepareOne(const FileURL& url) {
    // What the media back end kept from this file's fast fingerprint serves its preparation only.
    const VideoScanning::UpcomingSamplesRelease release(*scanner_);
    try {
        cancellation::checkCancellation();
        auto asset = store_->cachedAsset(url);
        if (!asset) return store_->deferIndexPreparation(url);
        // Written as a negation so that a duration that is not a number also counts as missing.
        // The asset is read again after loading, because the copy in hand predates the metadata.
        if (!(asset->metadata.duration > 0) &&
            asset->probeFingerprintAvailability() != VideoAsset::ProbeFingerprintAvailability::notApplicable) {
            if (scanner_->loadMetadata({url}, false).empty()) return store_->deferIndexPreparation(url);
            asset = store_->cachedAsset(url);
            if (!asset) return store_->deferIndexPreparation(url);
        }
        scanner_->quickExactSignature(*asset);
        if (!store_->cachedIdentitySnapshot(url)) {
            store_->saveIdentitySnapshot(VideoAsset::FileIdentitySnapshot::capture(url), url);
        }
        const std::int32_t stages = store_->indexEnrichmentStages(url);
        VideoAsset prepared = IndexPreparation::prepareVisualFingerprintsForIndex(*scanner_, *asset, stages);
        // `stages` is a bit mask; the exact hash is ensured only if its bit is set. Completion is
        // recorded last, so a file interrupted at any step is not marked as done.
        if (stages & FingerprintStore::kEnrichExactHash) scanner_->ensureExactHash(prepared, true);
        store_->completeIndexEnrichment(url);
    } catch (const CancellationError&) {
        // A cancelled file is not at fault, so it is passed on to `drain` without being postponed.
        throw;
    } catch (const std::exception& error) {
        // Not picked again for 300 s; a failure to postpone ends the loop.
        Log::info(kLogPrefix, "Index preparation of " + url.path() + " failed: " + error.what());
        store_->deferIndexPreparation(url);
    }
}

void BackgroundMonitorWorker::finishDrain() {
    if (processing_.joinable()) processing_.join();
    processingActive_ = false;
    // After `stop` the state says stopped, and a drain that reports late must not overwrite it.
    if (stopped_) return;
    const AppSettingsSnapshot current = settings();
    if (current.incomingMonitorPaused) {
        status_.state = State::paused;
    } else {
        status_.state = status_.reason ? State::waiting : State::watching;
    }
    // The drain may have emptied the preparation queue since the last count: count again, or the
    // count of files being prepared would stand until the next wake.
    countsUpdatedAt_ = Date::distantPast();
    try {
        publishStatus();
    } catch (const std::exception&) {
    }
}

void BackgroundMonitorWorker::cancelProcessing() {
    // Only asks. The thread ends at its next check, and `processingActive_` stays true until
    // `finishDrain` runs, so no second thread starts in between.
    if (processingActive_) processing_.request_stop();
}

// ---- lifecycle -------------------------------------------------------------------------------------

bool BackgroundMonitorWorker::start() {
    // Taken before the first status is written, so a second agent that is turned away leaves the
    // running one's status untouched.
    singleton_ = MonitorWorkloadLease::tryBackground(store_->databaseURL(), true);
    if (!singleton_) return false;
    status_.processID = static_cast<std::int32_t>(::getpid());
    status_.state = State::waiting;
    publishStatus();
    store_->activateAutomaticallyScannedRoots();
    // Called directly and not through `wake`, which would catch its exceptions; here a failure
    // reaches the caller of `start`.
    restartStreams();
    wake(false);
    armSafetyWake();
    return true;
}

void BackgroundMonitorWorker::armSafetyWake() {
    safetyWake_ = environment_.loop.scheduleAfter(std::chrono::seconds(static_cast<int>(kSafetyWakeSeconds)), [this] {
        // The timer has fired, so its id is dropped before `wake`, which may call `stop`. For the
        // same reason it is armed again only if the worker still runs.
        safetyWake_.reset();
        wake(false);
        if (!stopped_) armSafetyWake();
    });
}

void BackgroundMonitorWorker::wake(bool restartStreams) {
    if (stopped_) return;
    // A pause announced after a failure holds until its retry: a wake meanwhile (a mount or unmount
    // anywhere, a resume from sleep, the application's) follows commands and settings and restarts
    // the streams when a root came or went, but leaves the next attempt to the announced retry.
    const bool pausing = backoffUntil_.has_value();
    // Saved up front because the success path clears `failedWakeReason_`, and a later step of the
    // same wake can still throw.
    const std::optional<std::string> previousError = failedWakeReason_;
    try {
        for (const auto& command : store_->pendingMonitorCommands()) {
            switch (command.action) {
            case MonitorCommand::Action::reload:
                // Acknowledged after the restart, so a restart that throws leaves the command
                // pending for the next wake.
                this->restartStreams();
                store_->acknowledgeMonitorCommand(command.id);
                break;
            case MonitorCommand::Action::requestNotificationAuthorization:
                // The desktop grants notifications to every program: there is nothing to ask.
                store_->acknowledgeMonitorCommand(command.id);
                break;
            case MonitorCommand::Action::stopForUpdate:
                // A command addressed to another process is acknowledged without stopping. One for
                // this process is acknowledged at the end of `stop`, once the work has ended.
                if (!command.targetProcessID || *command.targetProcessID == static_cast<std::int32_t>(::getpid())) {
                    shutdownCommand_ = command.id;
                    stop();
                    return;
                }
                store_->acknowledgeMonitorCommand(command.id);
                break;
            }
        }
        const AppSettingsSnapshot current = settings();
        if (!current.incomingMonitorEnabled) {
            stop();
            return;
        }
        // During the pause a restart (which replays the changes that failed: the retry's work) comes
        // now only when a root can be watched that is not, or is watched and cannot be.
        const bool restart = pausing ? restartStreams && rootAvailabilityChanged() : restartStreams;
        if (restart || (status_.unavailableRoots >= 1 && rootAvailabilityChanged())) this->restartStreams();
        status_.notificationAuthorization = environment_.notificationAuthorization();
        if (failedWakeReason_) {
            // Caught up after a failed wake: its error no longer describes the agent.
            if (status_.reason == failedWakeReason_) status_.reason.reset();
            if (status_.state == State::unavailable) status_.state = processingActive_ ? State::processing : State::watching;
            failedWakeReason_.reset();
        }
        if (heavyWorkAllowed(current) && !current.incomingMonitorPaused) {
            // Acts on the change from not allowed to allowed, not at each wake. The flag starts
            // false, so the first wake with permission counts as such a change.
            if (!heavyWorkWasAllowed_ && !processingActive_) store_->expeditePendingVerifications();
            heavyWorkWasAllowed_ = true;
            if (MonitorWorkloadLease::isForegroundRequestPending(store_->databaseURL())) cancelProcessing();
        } else {
            heavyWorkWasAllowed_ = false;
            cancelProcessing();
        }
        scheduleNotifications();
        if (!pausing) startProcessingIfNeeded();
        publishStatus();
        // Stale streams mean a change is still waiting for its replay, so the wake's success must
        // not shorten the back-off.
        if (!streamsStale_ && !pausing) recovered();
    } catch (...) {
        // The streams that run keep running and recording; what failed is tried again.
        const std::string reason = describeError(std::current_exception());
        // The same error again (a full disk stays full) was said already: the announcement of the
        // next attempt stands for it.
        if (reason != previousError) Log::error(kLogPrefix, std::string(kLogPrefix) + " could not catch up: " + reason);
        status_.reason = reason;
        status_.state = State::unavailable;
        failedWakeReason_ = reason;
        retryAfterFailure();
        try {
            publishStatus();
        } catch (const std::exception&) {
        }
    }
}

void BackgroundMonitorWorker::shutDown() {
    // A command or a setting may already have stopped the worker, and `terminate` must not be
    // called a second time.
    if (!stopped_) stop();
}

void BackgroundMonitorWorker::stop() {
    // Set first, so that wakes, reconciliations and drain reports arriving from here on return at
    // once.
    stopped_ = true;
    if (retry_) environment_.loop.cancel(*retry_);
    retry_.reset();
    if (safetyWake_) environment_.loop.cancel(*safetyWake_);
    safetyWake_.reset();
    notifications_->stop();
    stopStreams();
    if (processing_.joinable()) {
        processing_.request_stop();
        // Blocks the loop until the running pass has ended, so the thread is finished before the
        // final status is written and the lease released.
        processing_.join();
    }
    processingActive_ = false;
    status_.state = State::stopped;
    status_.processID = 0;
    try {
        publishStatus();
    } catch (const std::exception&) {
    }
    if (shutdownCommand_) {
        try {
            store_->acknowledgeMonitorCommand(*shutdownCommand_);
        } catch (const std::exception&) {
        }
    }
    // Released after the last status is saved; a successor that starts now cannot have its own
    // status overwritten by this one. The change is announced once more because the
    // acknowledgement and the release came after the previous announcement.
    singleton_.reset();
    MonitorIPC::post(MonitorIPC::changed);
    environment_.terminate();
}

} // namespace veradon
