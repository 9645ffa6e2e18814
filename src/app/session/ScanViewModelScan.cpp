// Scan run control of the scan session model: start, pause, resume, stop and resume of an
// interrupted run; the scan thread with its workload lease and pause gate; the event handling with
// run checkpoints and item records, and the beat that publishes the progress and the groups built.

#include <utility>

#include "app/qt/QtMainExecutor.hpp"
#include "app/session/lastanalysis/LastAnalysisWriter.hpp"
#include "app/session/scan/ScanRunRecorder.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "core/base/Localization.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/pipeline/ScanPipeline.hpp"
#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/store/DiskFullError.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/base/FreedMemory.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

namespace {
// Longest single wait at the pause gate, and so also the rhythm in which a paused scan has its
// "Paused" text checked.
constexpr std::chrono::milliseconds kPauseCheckInterval{150};

// Setting the text and recognising it in showPausedIfNeeded have to use the same string, or the
// check would publish again on each round. It is translated once, on first use.
const std::string& pausedText() {
    static const std::string text = L10n::tr("Paused");
    return text;
}
} // namespace

// The handlers that come back from the scan thread compare their run's ID with this one. With no
// active run the optional is empty and equals no ID, so late deliveries are dropped.
std::optional<Uuid> ScanViewModel::activeScanID() const { return recorder_->activeID(); }

std::string ScanViewModel::scanWarning() const {
    return shownScanInvalidNameItems_ > 0 ? ScanPipeline::invalidNamesWarning(shownScanInvalidNameItems_) : std::string();
}

void ScanViewModel::startScan() { startScan(std::nullopt, true); }

// Returns without a message while another operation holds the model or when no folder resolves.
// The `resuming` argument must not refer to recoverableScanRun_, which is cleared below while
// `resuming` is still being read.
void ScanViewModel::startScan(const std::optional<RecoverableScanRun>& resuming, bool abandoningRecoverableRun) {
    if (isScanning_ || isScanArchiveOperationInProgress() || isCleanupOperationInProgress() || isRestoringLastAnalysis_) {
        return;
    }
    const std::vector<FileURL> roots = services_->folders->resolvedFolderURLs();
    if (roots.empty()) return;
    syncLibraryRoots(std::nullopt);
    if (abandoningRecoverableRun && recoverableScanRun_) {
        recorder_->markAbandoned(recoverableScanRun_->id);
        setRecoverableScanRun(std::nullopt);
    }
    // A resumed run keeps its ID, so its new records continue the stored run instead of opening a
    // second one.
    const Uuid scanID = resuming ? resuming->id : Uuid::random();
    try {
        // Comes before the shown result is cleared: if the run cannot be stored, the previous
        // groups and selection stay and only the error message changes.
        recorder_->beginRun(scanID, roots);
    } catch (const std::exception&) {
        setErrorMessage(DiskFullError::describe(std::current_exception()));
        return;
    }

    recorder_->activate(scanID, resuming ? resuming->currentPhase : std::nullopt);
    setIncomingReviewRequest(std::nullopt);
    publisher_.resetInterval();
    ScanPerformanceMonitor::shared().reset();

    // The three flags are scanning, paused and completed, in that order.
    setScanState(true, false, false);
    setErrorMessage(std::nullopt);
    // The report of a cleanup of the previous result does not stand over the new one.
    setCleanupReport(std::nullopt);
    shownScanInvalidNameItems_ = 0;
    builtGroups_.clear();
    regroupScanResult_ = false;
    setGroups(nullptr);
    setAllAssets(nullptr);
    allDecisions_ = std::make_shared<const std::vector<MatchDecision>>();
    manualKeeperAssetIDs_.clear();
    setProofFrames({});
    setSelectedAssetIDs({});
    setSelectedFolderPaths({});
    setSelectedGroupID(std::nullopt);

    ScanProgress first = resuming ? resuming->progress : ScanProgress{};
    if (resuming) {
        first.phase = resuming->currentPhase;
        first.currentFile = L10n::tr("Resuming scan");
    }
    // A resumed run goes through its files again from the start: it shows no less than it starts with.
    publisher_.setFloor(resuming ? std::optional<ScanProgress>(first) : std::nullopt);
    publishProgress(std::move(first), true);
    progressBeat_.join(1);
    setRecoverableScanRun(std::nullopt);

    std::optional<std::vector<FileURL>> resumeURLs;
    // An empty list is passed on as no list, so a run interrupted before it found a file does not
    // start with an empty set of files.
    if (resuming && !resuming->discoveredURLs.empty()) resumeURLs = resuming->discoveredURLs;
    runScan(roots, scanID, std::move(resumeURLs));
}

// Settings and protected folders are read here, before the thread starts, so the worker works from
// the session and not from the model's members. Changes made during the run do not refill it.
void ScanViewModel::runScan(const std::vector<FileURL>& roots, const Uuid& scanID,
                            std::optional<std::vector<FileURL>> resumeDiscoveredURLs) {
    ScanSession session;
    session.roots = roots;
    session.ignoredGroupIDs = ignoredGroupIDs_;
    session.protectedFolderPaths = protectedFolderPaths_;
    session.keeperPolicy = settings_.keeperPolicy();
    session.resultPrecision = settings_.resultPrecision;
    session.useFingerprintCache = settings_.useFingerprintCache;
    session.includeHiddenFiles = settings_.scanHiddenFiles;
    session.scanInsideMediaBundles = settings_.scanInsideMediaBundles;
    session.resumeDiscoveredURLs = std::move(resumeDiscoveredURLs);

    // Held by both the model and the scan thread, so stopScan can let go of its reference while
    // the thread is still winding down.
    auto scan = std::make_shared<ActiveScan>();
    scan->id = scanID;
    // Delivered only while this model lives (the executor is detached with it) and only while this
    // run is the active one.
    scan->channel = ScanEventChannel::make(
        main_, [this, scanID](std::vector<ScanEvent>& batch) { handleScanEvents(scanID, batch); },
        environment_.eventChannelCapacity);
    activeScan_ = scan;

    BackgroundActivity::startLong([scan, session = std::move(session), services = services_, main = main_,
            this]() mutable {
        // A quit stops the scan as its Stop does; the run stays recoverable.
        const std::stop_callback onQuit(cancellation::currentToken(), [scan] {
            // If the quit was requested before this callback was registered, std::stop_callback
            // runs it at once in its constructor, and the scan starts out stopped. The channel is
            // left open here, unlike in ActiveScan::cancel.
            scan->stop.request_stop();
            scan->gate.resume();
        });
        const std::stop_token token = scan->stop.get_token();
        // Set up after onQuit, which has to read the outer token for the quit, and before the wait
        // for the lease, which is passed no token of its own.
        cancellation::Scope scope(token);
        std::shared_ptr<MonitorWorkloadLease> lease;
        try {
            lease = MonitorWorkloadLease::foreground(services->store->databaseURL());
        } catch (const CancellationError&) {
            return; // stopped while waiting for the agent
        } catch (const std::exception& error) {
            // No event has been pushed yet, so there is no order to keep and the error can bypass
            // the channel.
            main->post([this, id = scan->id, description = std::string(error.what())] { scanFailed(id, description); });
            return;
        }
        const auto events = [scan, token](const ScanEvent& event) { scan->channel->push(event, token); };
        // While paused: every 150 ms the main thread puts "Paused" back should a report of work
        // in flight have replaced it; the scan thread waits here, the main thread never does.
        const auto pause = [scan, token, main, this] {
            // Each round posts first and then waits up to 150 ms. A pause of 400 ms goes round
            // about three times, posting near 0, 150 and 300 ms. A stop request ends the loop as
            // well, so a paused scan can be stopped.
            while (scan->gate.isPaused() && !token.stop_requested()) {
                main->post([this, id = scan->id] { showPausedIfNeeded(id); });
                if (scan->gate.waitFor(kPauseCheckInterval, token)) return;
            }
        };
        std::shared_ptr<ScanResult> result;
        try {
            // Put in a shared_ptr because the result outlives this thread's work: the closure
            // handed to the channel carries it to the main thread.
            result = std::make_shared<ScanResult>(services->runner(session, events, pause));
        } catch (const std::exception&) {
            // A failed scan (its store's disk is full) has no result to show: its error follows
            // the events it reported, and the lease goes with it.
            scan->channel->finish([this, id = scan->id, description = DiskFullError::describe(std::current_exception()),
                                   lease]() mutable {
                // The description was made inside the catch block, since the current exception is
                // gone once that block ends. The lease is let go after the model has left its
                // scanning state.
                scanFailed(id, description);
                lease.reset();
            });
            return;
        }
        // The scan's working memory is freed by now.
        freed_memory::giveBack();
        // The result follows the last event; the lease is released once it was accepted (or dropped).
        scan->channel->finish([this, id = scan->id, result, lease]() mutable {
            // Moves the assets, decisions and groups out of the result, so nothing may read those
            // from it afterwards.
            acceptScanResult(id, *result);
            lease.reset();
        });
    });
}

// stopScan runs first, as it does nothing unless a scan is running and it records the run as
// cancelled; the error is then set on a model that is already idle. A failure of an older run is
// ignored.
void ScanViewModel::scanFailed(const Uuid& scanID, const std::string& description) {
    if (activeScanID() != scanID) return;
    stopScan();
    setErrorMessage(description);
}

// The set of known IDs is built once per batch from the groups shown and those waiting, then
// extended by each event. A group reported twice, within a batch or across batches, is therefore
// added once.
void ScanViewModel::handleScanEvents(const Uuid& scanID, std::vector<ScanEvent>& batch) {
    if (activeScanID() != scanID) return;
    std::set<std::string> shownIDs;
    for (const auto& group : *groups_) shownIDs.insert(group.id);
    for (const auto& group : builtGroups_) shownIDs.insert(group.id);
    // The reports wait for the beat, which shows the newest one and the groups built so far.
    for (const auto& event : batch) handleScanEvent(event, shownIDs);
}

void ScanViewModel::publishOnBeat() {
    // With nothing new to show the publisher is not asked whether a beat is due.
    if ((publisher_.latest() == progress_ && builtGroups_.empty()) || !publisher_.due()) return;
    showWaitingProgress();
    showBuiltGroups();
}

// Takes the newest report past the publisher's interval. Callers use it when the beat is due or
// when a result is about to replace the progress.
void ScanViewModel::showWaitingProgress() {
    if (publisher_.latest() == progress_) return;
    progress_ = publisher_.latest();
    ++progressAssignments_;
    emit progressChanged();
}

void ScanViewModel::showBuiltGroups() {
    if (builtGroups_.empty()) return;
    // Builds a new vector instead of adding to the shown one, which is shared and may be held
    // elsewhere. With 40 groups shown and 3 waiting, the new list has 43 and the waiting list is
    // empty.
    auto groups = std::make_shared<std::vector<MatchGroup>>(*groups_);
    groups->insert(groups->end(), std::make_move_iterator(builtGroups_.begin()), std::make_move_iterator(builtGroups_.end()));
    builtGroups_.clear();
    setGroups(std::move(groups));
}

// In each branch that saves progress the report is published first and publisher_.latest() is read
// after it, so the checkpoint holds the state including this event, even if the window has not
// shown it yet.
void ScanViewModel::handleScanEvent(const ScanEvent& event, std::set<std::string>& shownIDs) {
    ScanRunRecorder& run = *recorder_;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ScanEvent::PhaseStarted> || std::is_same_v<E, ScanEvent::PhaseFinished>) {
                // Set before publishing, because publishProgress hands the recorder's active phase
                // to the publisher.
                run.setActivePhase(e.phase);
                publishProgress(e.progress, false);
                run.checkpoint(true, publisher_.latest());
            } else if constexpr (std::is_same_v<E, ScanEvent::Discovered>) {
                publishProgress(e.progress, false);
                run.recordDiscovered(e.urls, publisher_.latest());
            } else if constexpr (std::is_same_v<E, ScanEvent::MetadataChecked>) {
                publishProgress(e.progress, false);
                run.record(e.asset.url, ScanItemStage::metadata);
                run.checkpoint(false, publisher_.latest());
            } else if constexpr (std::is_same_v<E, ScanEvent::MetadataSkipped>) {
                publishProgress(e.progress, false);
                run.record(e.url, ScanItemStage::skipped);
                run.checkpoint(false, publisher_.latest());
            } else if constexpr (std::is_same_v<E, ScanEvent::ProbeScreened>) {
                publishProgress(e.progress, false);
                run.record(e.asset.url, ScanItemStage::probe);
                run.checkpoint(false, publisher_.latest());
            } else if constexpr (std::is_same_v<E, ScanEvent::GroupBuilt>) {
                // ignoredGroupIDs_ is looked at again here because a group may have been ignored
                // after the session was filled. With "a" known, the events "a", "b", "b" add one
                // "b". A group left out still has its progress and its items recorded below.
                if (!ignoredGroupIDs_.contains(e.group.id) && shownIDs.insert(e.group.id).second) {
                    builtGroups_.push_back(e.group);
                }
                publishProgress(e.progress, false);
                for (const auto& asset : e.group.assets) run.record(asset.url, ScanItemStage::grouped);
                run.checkpoint(false, publisher_.latest());
            } else if constexpr (std::is_same_v<E, ScanEvent::Warning>) {
                // A warning goes to the log alone; it moves neither the progress nor the
                // checkpoint.
                Log::info("Scan", e.text);
            } else { // candidateFound, pairVerified, progress
                publishProgress(e.progress, false);
                run.checkpoint(false, publisher_.latest());
            }
        },
        event.payload);
}

void ScanViewModel::showPausedIfNeeded(const Uuid& scanID) {
    // A post can arrive after the user resumed or stopped, hence the checks of run and pause.
    // Comparing the text avoids a forced publication every 150 ms when "Paused" is already there.
    if (activeScanID() != scanID || !isPaused_ || publisher_.latest().currentFile == pausedText()) return;
    ScanProgress paused = publisher_.latest();
    paused.currentFile = pausedText();
    publishProgress(std::move(paused), true);
}

void ScanViewModel::acceptScanResult(const Uuid& scanID, ScanResult& result) {
    // A quit requests the stop without resetting activeScan_, so the token is checked too: a
    // result arriving then is dropped, and the run is not marked completed and stays recoverable.
    if (activeScanID() != scanID || !activeScan_ || activeScan_->stop.stop_requested()) return;
    shownScanInvalidNameItems_ = result.invalidNameItems;
    builtGroups_.clear(); // the result's groups replace them
    showWaitingProgress(); // the last reports show before the result, in the same turn
    setAllAssets(std::make_shared<const std::vector<VideoAsset>>(std::move(result.assets)));
    allDecisions_ = std::make_shared<const std::vector<MatchDecision>>(std::move(result.decisions));
    setGroups(std::make_shared<const std::vector<MatchGroup>>(std::move(result.groups)));
    // The flag is cleared as it is read, so it applies to this result and not to the next run's.
    if (std::exchange(regroupScanResult_, false)) rebuildGroupsFromCurrentScan();
    // Lifted before the final report, so the result's own figures can be shown even where they are
    // lower than those a resumed run started with.
    publisher_.setFloor(std::nullopt);
    publishProgress(result.progress, true);
    recorder_->deactivate(); // flushes the buffered items first
    setScanState(false, false, true);
    lastChannelPeakDepth_ = activeScan_->channel->peakDepth();
    activeScan_.reset();
    // Passes scanID itself, as the recorder no longer has an active run at this point.
    recorder_->markCompleted(scanID, result.progress);
    scheduleResultStateRefresh();
    saveLastCompletedAnalysisSoon(result.progress);
    selectGroup(groups_->empty() ? std::nullopt : std::optional<MatchGroup>(groups_->front()), true);
    syncLibraryRoots(Date::now());
    restartIncomingMonitorIfNeeded();
    processIncomingQueueSoon();
}

// The publisher decides whether the report is shown now. An empty answer leaves progress_ as it
// is, and the report waits as the publisher's latest until publishOnBeat picks it up. Forced calls
// mark changes the user should see at once, such as pause and stop.
void ScanViewModel::publishProgress(ScanProgress progress, bool force) {
    auto published = publisher_.publish(std::move(progress), force, recorder_->activePhase(), progress_);
    if (!published) return;
    progress_ = std::move(*published);
    ++progressAssignments_;
    emit progressChanged();
}

// One control for three cases: it starts a scan when none runs, and otherwise switches between
// paused and running. The scan thread notices a pause only when it next reaches the gate.
void ScanViewModel::toggleScanPlayback() {
    if (!isScanning_) {
        startScan();
        return;
    }
    const bool paused = !isPaused_;
    setScanState(true, paused, hasCompletedScan_);
    if (activeScan_) {
        if (paused) {
            activeScan_->gate.pause();
        } else {
            activeScan_->gate.resume();
        }
    }
    // Starts from the publisher's latest report and not from progress_, so figures still waiting
    // for the beat are shown along with the new text.
    ScanProgress next = publisher_.latest();
    next.currentFile = paused ? pausedText() : L10n::tr("Resuming scan");
    publishProgress(std::move(next), true);
}

void ScanViewModel::stopScan() {
    if (!isScanning_) return;
    // Read before the recorder is deactivated, after which the ID could no longer be had for
    // markCancelled.
    const std::optional<Uuid> runID = activeScanID();
    if (activeScan_) {
        // Closes the channel, so events and a result not yet delivered are dropped. The control
        // block must still be there for the peak depth, so it is reset last.
        activeScan_->cancel();
        lastChannelPeakDepth_ = activeScan_->channel->peakDepth();
        activeScan_.reset();
    }
    recorder_->deactivate(); // flushes the buffered items first
    showBuiltGroups(); // the groups built so far stay shown
    setScanState(false, false, false);
    ScanProgress stopped = publisher_.latest();
    stopped.currentFile = L10n::tr("Scan stopped");
    stopped.activeFiles = std::nullopt;
    publishProgress(std::move(stopped), true);
    if (runID) recorder_->markCancelled(*runID, publisher_.latest());
    // Lifted last: the "Scan stopped" report and the stored progress of a resumed run still go
    // through its floor.
    publisher_.setFloor(std::nullopt);
}

void ScanViewModel::resetForNewAnalysis() {
    if (isCleanupOperationInProgress()) return;
    // Has to precede the clearing, since stopScan itself shows waiting groups and publishes
    // progress, which would otherwise reappear in the emptied window.
    if (isScanning_) stopScan();
    cancelSelectionTask();
    ++resultStateGeneration_;
    // The result being cleared is not saved as the last analysis after all.
    if (const auto save = std::exchange(lastAnalysisSaveGeneration_, std::nullopt)) {
        LastAnalysisWriter::shared()->cancel(*save);
    }
    setIncomingReviewRequest(std::nullopt);
    shownScanInvalidNameItems_ = 0;
    setAllAssets(nullptr);
    allDecisions_ = std::make_shared<const std::vector<MatchDecision>>();
    setGroups(nullptr);
    resultState_ = CleanupResultState{};
    ++cleanupResultsRevision_;
    emit resultStateChanged();
    manualKeeperAssetIDs_.clear();
    setProofFrames({});
    setSelectedAssetIDs({});
    setSelectedFolderPaths({});
    setSelectedGroupID(std::nullopt);
    setRecoverableScanRun(std::nullopt);
    setScanState(isScanning_, isPaused_, false);
    if (isPreparingResultViews_) {
        isPreparingResultViews_ = false;
        emit isPreparingResultViewsChanged();
    }
    setErrorMessage(std::nullopt);
    publishProgress(ScanProgress{}, true);
}

// If the folder source does not take the folders, a running scan goes on untouched. Otherwise it
// is stopped even without automatic start, and the stop must come first because startScan returns
// while a scan is running.
void ScanViewModel::addDroppedFolders(const std::vector<FileURL>& urls) {
    if (!services_->folders->replaceFolders(urls)) return;
    stopScan();
    if (settings_.autoStartDroppedFolders) startScan();
}

void ScanViewModel::chooseFolder() {
    const auto dialogs = environment_.fileDialogs;
    if (!dialogs) return;
    services_->folders->chooseFolder(
        [dialogs](const std::string& prompt, const std::string& message,
                  std::function<void(std::optional<std::vector<FileURL>>)> done) {
            dialogs->chooseFolders({prompt, message, true, false}, std::move(done));
        });
}

void ScanViewModel::removeFolder(const Folder& folder) { services_->folders->remove(folder); }

// The lookup goes by the current root folders. A store that cannot be read counts as having no
// interrupted run, so no prompt appears and no error is shown.
void ScanViewModel::refreshRecoverableScanRun() {
    if (isScanning_ || isImportingScanArchive_ || isRestoringLastAnalysis_) {
        setRecoverableScanRun(std::nullopt);
        return;
    }
    try {
        setRecoverableScanRun(services_->store->recoverableScanRun(rootPaths()));
    } catch (...) {
        setRecoverableScanRun(std::nullopt);
    }
}

void ScanViewModel::resumeRecoverableScan() {
    if (!recoverableScanRun_) return;
    // A copy is needed: startScan clears recoverableScanRun_ and reads the run's discovered files
    // after that.
    const RecoverableScanRun run = *recoverableScanRun_;
    startScan(run, false);
}

void ScanViewModel::startOverRecoverableScan() {
    // Checked before the run is abandoned. startScan would refuse during a cleanup anyway, but by
    // then the interrupted run would have been given up for nothing.
    if (isCleanupOperationInProgress()) return;
    if (recoverableScanRun_) recorder_->markAbandoned(recoverableScanRun_->id);
    setRecoverableScanRun(std::nullopt);
    startScan(std::nullopt, false);
}

// Clears the prompt without marking the run abandoned, so a later refreshRecoverableScanRun can
// offer it again.
void ScanViewModel::dismissRecoverableScanPrompt() { setRecoverableScanRun(std::nullopt); }

void ScanViewModel::waitForDatabaseWrites() { recorder_->waitForWrites(); }

std::size_t ScanViewModel::lastScanChannelPeakDepth() const {
    // During a scan this is the running channel's own figure; afterwards it is the value kept when
    // the scan was accepted or stopped.
    return activeScan_ ? activeScan_->channel->peakDepth() : lastChannelPeakDepth_;
}

} // namespace veradon
