// Construction, the end of life and the plain state of the scan session model.

#include "app/session/ScanViewModel.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <numeric>

#include "app/cleanup/CleanupPlanner.hpp"
#include "app/qt/QtMainExecutor.hpp"
#include "app/session/ApplicationNotificationCenter.hpp"
#include "app/session/scan/CoalescingWorker.hpp"
#include "app/session/incoming/IncomingStateRefresher.hpp"
#include "app/session/monitor/LoginItemController.hpp"
#include "app/session/monitor/MonitorPresentation.hpp"
#include "app/session/scan/ScanRunRecorder.hpp"
#include "app/session/ScanViewModelServices.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "core/base/Localization.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "core/store/DiskFullError.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

namespace {

// The variable's presence counts, even with an empty value. It is read once, so setting it after
// the first call has no effect.
bool processIsInTestMode() {
    static const bool testMode = std::getenv("VERADON_TEST_MODE") != nullptr;
    return testMode;
}

} // namespace

// The stages depend on each other: the executor comes first because later callbacks capture it,
// settings come before folders and database, the store before the services and the recorder that
// use it. What follows the testMode return connects the model to the live folders and, for the
// application runtime, to the incoming queue.
ScanViewModel::ScanViewModel(ScanViewModelRole role, bool offersRecoverableScan,
                             std::optional<std::filesystem::path> databaseURL, ScanViewModelEnvironment environment,
                             QObject* parent)
    : QObject(parent), role_(role), offersRecoverableScan_(offersRecoverableScan),
      environment_(std::move(environment)), allAssets_(std::make_shared<const std::vector<VideoAsset>>()),
      groups_(std::make_shared<const std::vector<MatchGroup>>()),
      allDecisions_(std::make_shared<const std::vector<MatchDecision>>()),
      publisher_(environment_.clock ? environment_.clock : steadySessionClock()) {
    // publisher_ got its fallback in the initializer list; storing one here as well gives the
    // recorder below a clock.
    if (!environment_.clock) environment_.clock = steadySessionClock();
    main_ = QtMainExecutor::make(this);
    const bool testMode = isTestMode();
    if (!environment_.loginItems && !testMode) environment_.loginItems = std::make_shared<LoginItemController>();

    // Settings.
    SharedAppContainer::migrateLegacyDefaultsIfNeeded();
    DefaultsSuite& defaults = SharedAppContainer::userDefaults();
    AppSettingsSnapshot::registerDefaults(defaults);
    // Read last, so that the snapshot sees what the migration and the registered defaults put in
    // place.
    settings_ = AppSettingsSnapshot::current(defaults);

    // Folders, database and services.
    services_ = std::make_shared<Services>();
    services_->folders = environment_.folders ? environment_.folders : Services::defaultFolderSource(defaults);
    openDatabase(databaseURL, testMode);
    services_->build(environment_);
    // A run record refused for a full disk ends its scan: the scan's own writes fail there too.
    const auto runDiskFull = [main = main_, this](const Uuid& runID) {
        main->post([this, runID] { scanFailed(runID, DiskFullError().what()); });
    };
    recorder_ = std::make_unique<ScanRunRecorder>(services_->store, environment_.clock, runDiskFull);
    resultWorker_ = std::make_unique<CoalescingWorker>();
    selectionWorker_ = std::make_unique<CoalescingWorker>();
    proofWorker_ = std::make_unique<CoalescingWorker>();
    incomingRefresher_ = std::make_unique<IncomingStateRefresher>(
        main_, incomingStateRead(),
        [this](IncomingStateSnapshot& state, std::uint64_t answeredRequest) { applyIncomingState(state, answeredRequest); });
    connect(&ApplicationNotificationCenter::shared(), &ApplicationNotificationCenter::incomingEventsChanged, this,
            &ScanViewModel::onIncomingEventsChanged);
    connect(&ApplicationNotificationCenter::shared(), &ApplicationNotificationCenter::preferencesChanged, this,
            &ScanViewModel::takeStoredPreferences);

    UpdateInstallationGate::shared().registerSource(*this);
    // Taken in test mode too, whereas protectedFolderPaths_ is filled only past the return below.
    takenProtectedFolderPaths_ = storedProtectedFolderPaths();
    // A test model stops here, without reading the folder list, observing it, syncing library
    // roots or starting the monitor.
    if (testMode) return;

    authorizedFolders_ = services_->folders->folders();
    services_->folders->setFoldersChanged([this] {
        // Delivered in a later turn, like any change of the store's list.
        main_->post([this] { foldersDidChange(); });
    });
    protectedFolderPaths_ = takenProtectedFolderPaths_;
    refreshPublishedSettingsLists();
    syncLibraryRoots(std::nullopt);

    // A window session ends here, so the queue observer and the incoming monitor are started by
    // the application runtime's model and not once more per window.
    if (role_ == ScanViewModelRole::windowSession) {
        if (offersRecoverableScan_) refreshRecoverableScanRun();
        return;
    }
    installIncomingQueueWakeObserver();
    restartIncomingMonitorIfNeeded(); // the agent started when the monitor is on, and the first read of its state
    processIncomingQueueSoon();
    refreshRecoverableScanRun();
}

ScanViewModel::~ScanViewModel() {
    // From here on nothing queued for this model runs; background work keeps only what it holds.
    main_->detach();
    // This and the next line only ask for a stop; neither waits for the work to end.
    if (activeScan_) activeScan_->cancel();
    if (lastAnalysisRestoreStop_) lastAnalysisRestoreStop_->request_stop();
    // The folder source can come from the environment and outlive this model, so the observer that
    // captured `this` has to be taken out.
    services_->folders->setFoldersChanged({});
    incomingWakeObserver_.reset();
}

void ScanViewModel::openDatabase(const std::optional<std::filesystem::path>& databaseURL, bool testMode) {
    // A path from the caller wins, test mode comes next, and with neither the store is given no
    // location and uses its own.
    std::optional<std::filesystem::path> location = databaseURL;
    if (!location && testMode) {
        // The process id keeps test processes running side by side out of each other's database.
        location = FingerprintStore::databasePath(std::filesystem::temp_directory_path() /
                                                  ("TessalinTests-" + std::to_string(::getpid())));
    }
    try {
        services_->store = std::make_shared<FingerprintStore>(location);
    } catch (const std::exception& error) {
        Log::error("Storage", L10n::format("Veradon persistent fingerprint cache unavailable: %@", {std::string(error.what())}));
        // A random folder per fallback, so the cache starts empty and a later start does not find
        // it again. An exception from opening this second store is not caught here and ends the
        // construction.
        const auto temporary = std::filesystem::temp_directory_path() / ("Tessalin-" + Uuid::random().text());
        services_->store = std::make_shared<FingerprintStore>(FingerprintStore::databasePath(temporary));
        // Set directly, without errorChanged: this runs inside the constructor, when nobody can be
        // connected yet.
        errorMessage_ = L10n::tr("Using a temporary cache because the persistent cache could not be opened.");
    }
}

// A value in the environment overrides the variable in both directions, so false turns test mode
// off even where the variable is set.
bool ScanViewModel::isTestMode() const { return environment_.testMode.value_or(processIsInTestMode()); }

const std::filesystem::path& ScanViewModel::databaseURL() const { return services_->store->databaseURL(); }

FingerprintStore& ScanViewModel::libraryStore() const { return *services_->store; }

void ScanViewModel::refreshPublishedSettingsLists() {
    protectedFolders_.assign(protectedFolderPaths_.begin(), protectedFolderPaths_.end()); // a set: sorted
    preferredKeeperFolders_ = settings_.preferredKeeperFolders;
    emit settingsListsChanged();
}

void ScanViewModel::foldersDidChange() {
    // The old list is still needed to forget the roots of folders that left, while receivers of
    // foldersChanged must already read the new one; the exchange provides both.
    const std::vector<Folder> previous = std::exchange(authorizedFolders_, services_->folders->folders());
    emit foldersChanged();
    forgetLibraryRootsOf(previous);
    syncLibraryRoots(std::nullopt);
    // The same split as in the constructor: the runtime's model looks after the monitor, a window
    // that offers recovery looks for its run again.
    if (role_ == ScanViewModelRole::applicationRuntime) {
        restartIncomingMonitorIfNeeded();
    } else if (offersRecoverableScan_) {
        refreshRecoverableScanRun();
    }
}

bool ScanViewModel::blocksUpdateInstallation() const {
    // isPaused_ is not consulted: a scan blocks for as long as isScanning_ holds, paused or not.
    return isScanning_ || isExportingScanArchive_ || isImportingScanArchive_ || isRestoringLastAnalysis_ ||
           isPreparingTrashSelection_ || isMovingToTrash_;
}

UpdateActivitySource::StoredDataWork ScanViewModel::storedDataWork() const {
    // Cleanup is tested first, so it is the answer when a scan is running as well.
    if (isCleanupOperationInProgress()) return StoredDataWork::cleanup;
    return isScanning_ ? StoredDataWork::scan : StoredDataWork::none;
}

std::vector<std::string> ScanViewModel::rootPaths() const {
    std::vector<std::string> paths;
    paths.reserve(authorizedFolders_.size());
    for (const auto& folder : authorizedFolders_) paths.push_back(folder.path);
    return paths;
}

std::int64_t ScanViewModel::recoverableBytes() const {
    std::int64_t total = 0;
    // Adds up the groups' own figures whatever is selected; without groups the answer is 0.
    for (const auto& group : *groups_) total += group.recoverableBytes();
    return total;
}

std::string ScanViewModel::monitorStatusDescription() const {
    return MonitorPresentation::statusDescription(monitorStatus_);
}

std::string ScanViewModel::incomingQueueSummary() const { return MonitorPresentation::queueSummary(incomingQueueCounts_); }

bool ScanViewModel::isSelected(const QString& assetID) const {
    return selectedAssetIDs_.contains(assetID.toStdString());
}

// ---- setters ---------------------------------------------------------------------------------

void ScanViewModel::setBusyFlag(bool& flag, bool value) {
    // flag refers to one of the members passed by the setters below. An unchanged value sends no
    // signal and also skips the check for waiting preferences.
    if (flag == value) return;
    flag = value;
    emit busyStateChanged();
    ApplicationNotificationCenter::shared().postSessionActivityChanged();
    // Settings changed during a cleanup: taken in the next turn, once its outcome is in.
    if (preferencesWaiting_ && !isCleanupOperationInProgress()) {
        main_->post([this] {
            // Asked again because the settings may have been taken between posting and this turn,
            // for example by an earlier task of the same kind.
            if (preferencesWaiting_) takeStoredPreferences();
        });
    }
}

void ScanViewModel::setIsPreparingTrashSelection(bool value) { setBusyFlag(isPreparingTrashSelection_, value); }
void ScanViewModel::setIsMovingToTrash(bool value) { setBusyFlag(isMovingToTrash_, value); }
void ScanViewModel::setIsExportingScanArchive(bool value) { setBusyFlag(isExportingScanArchive_, value); }
void ScanViewModel::setIsImportingScanArchive(bool value) { setBusyFlag(isImportingScanArchive_, value); }
void ScanViewModel::setIsRestoringLastAnalysis(bool value) { setBusyFlag(isRestoringLastAnalysis_, value); }

void ScanViewModel::setOperationProgress(double& fraction, double value) {
    // Clamped before the comparison, so 1.2 after 1.0 counts as no change. NaN would pass through
    // the clamp and compare unequal to itself, signalling on each call; it becomes 0 instead.
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (fraction == clamped) return;
    fraction = clamped;
    emit operationProgressChanged();
}

void ScanViewModel::setScanArchiveExportProgress(double fraction) { setOperationProgress(scanArchiveExportProgress_, fraction); }
void ScanViewModel::setScanArchiveImportProgress(double fraction) { setOperationProgress(scanArchiveImportProgress_, fraction); }
void ScanViewModel::setLastAnalysisRestoreProgress(double fraction) {
    setOperationProgress(lastAnalysisRestoreProgress_, fraction);
}

void ScanViewModel::setIncomingReviewRequest(std::optional<IncomingReviewRequest> request) {
    // Worked out before request is moved away. Going from one request to another is no end, so the
    // callback below stays silent then.
    const bool ended = incomingReviewRequest_.has_value() && !request.has_value();
    if (incomingReviewRequest_ == request) return;
    incomingReviewRequest_ = std::move(request);
    // Both flags describe the previous request and are reset before the signal, so that receivers
    // do not read them together with the new one.
    isIncomingReviewShown_ = false;
    incomingReviewChangedWhileLoading_ = false;
    emit incomingReviewRequestChanged();
    if (ended && onIncomingReviewEnded) onIncomingReviewEnded();
}

void ScanViewModel::setErrorMessage(std::optional<std::string> message, std::optional<std::string> path) {
    // The path counts too: the same message about another file is a change.
    if (errorMessage_ == message && errorPath_ == path) return;
    errorMessage_ = std::move(message);
    errorPath_ = std::move(path);
    emit errorChanged();
}

void ScanViewModel::setScanState(bool isScanning, bool isPaused, bool hasCompletedScan) {
    // The archive's unconfirmed matches belong to its result as loaded: a scan or any other shown
    // result ends them.
    const bool endsUnconfirmed = unconfirmedArchiveMatches_ != 0 && (isScanning || !hasCompletedScan);
    if (endsUnconfirmed) unconfirmedArchiveMatches_ = 0;
    // Ending the unconfirmed matches is a change of its own. With 3 of them and the flags already
    // at false, false, false, the same flags passed again still signal, because the count has just
    // gone to 0.
    if (isScanning_ == isScanning && isPaused_ == isPaused && hasCompletedScan_ == hasCompletedScan &&
        !endsUnconfirmed) {
        return;
    }
    isScanning_ = isScanning;
    isPaused_ = isPaused;
    hasCompletedScan_ = hasCompletedScan;
    // Leaves the shared beat before the signal goes out, so its timer can stop if nobody else is
    // joined; when not joined this does nothing.
    if (!isScanning_) progressBeat_.leave();
    emit scanStateChanged();
    ApplicationNotificationCenter::shared().postSessionActivityChanged();
}

void ScanViewModel::setRecoverableScanRun(std::optional<RecoverableScanRun> run) {
    if (recoverableScanRun_ == run) return;
    recoverableScanRun_ = std::move(run);
    emit recoverableScanRunChanged();
}

void ScanViewModel::setProofFrames(std::vector<ProofFrame> frames) {
    // Not compared with the old frames, so each call signals, even with equal content.
    proofFrames_ = std::move(frames);
    emit proofFramesChanged();
}

void ScanViewModel::setSelectedGroupID(std::optional<std::string> id) {
    if (selectedGroupID_ == id) return;
    selectedGroupID_ = std::move(id);
    emit selectedGroupChanged();
}

void ScanViewModel::setAllAssets(Assets assets) {
    // A null list becomes an empty one, so that readers can dereference allAssets_ unchecked;
    // setGroups does the same for groups_, whose loops rely on it.
    allAssets_ = assets ? std::move(assets) : std::make_shared<const std::vector<VideoAsset>>();
    emit allAssetsChanged();
    scheduleResultStateRefresh();
}

void ScanViewModel::setGroups(Groups groups) {
    groups_ = groups ? std::move(groups) : std::make_shared<const std::vector<MatchGroup>>();
    emit groupsChanged();
    // New groups may name other keepers: a keeper never stays selected. The files keep following
    // their proposal, if any.
    std::set<std::string> selection = selectedAssetIDs_;
    // Works on a copy, so that one selectionChanged covers all groups and none goes out when no
    // keeper was selected. With a and b selected and a the keeper of its group, b remains.
    for (const auto& group : *groups_) {
        if (const auto keeper = CleanupPlanner::keeperOf(group, manualKeeperAssetIDs_)) selection.erase(*keeper);
    }
    if (selection != selectedAssetIDs_) {
        selectedAssetIDs_ = std::move(selection);
        // Raised before the signal, so receivers already read the new number.
        ++selectionRevision_;
        emit selectionChanged();
    }
    // Needed even when the selection stood still, since the groups themselves were replaced.
    scheduleResultStateRefresh();
}

void ScanViewModel::setSelectedAssetIDs(std::set<std::string> ids) {
    if (selectedAssetIDs_ != ids) {
        // A file whose state changes here is no longer as a proposal left it.
        std::vector<std::string> changed;
        // Gives the files whose state flips: from {a, b} to {b, c} these are a and c, while b
        // keeps its mark as proposed. Both sets are sorted, as the algorithm requires, and this
        // has to run before ids is moved.
        std::set_symmetric_difference(selectedAssetIDs_.begin(), selectedAssetIDs_.end(), ids.begin(), ids.end(),
                                      std::back_inserter(changed));
        for (const auto& id : changed) proposedAssetIDs_.erase(id);
        selectedAssetIDs_ = std::move(ids);
        ++selectionRevision_;
        emit selectionChanged();
    }
    // Outside the condition, so setting the same selection again still schedules a refresh.
    scheduleResultStateRefresh();
}

void ScanViewModel::setSelectedFolderPaths(std::set<std::string> paths) {
    if (selectedFolderPaths_ != paths) {
        selectedFolderPaths_ = std::move(paths);
        // Folder and file selection share one revision and one signal, so a receiver cannot tell
        // from them which of the two changed.
        ++selectionRevision_;
        emit selectionChanged();
    }
    scheduleResultStateRefresh();
}

bool ScanViewModel::isInsideOrEqualTo(const FileURL& url, const std::string& folderPath) {
    // The file's path is normalized here, but folderPath is compared as given and must already be
    // in that form.
    const std::string path = AppSettingsSnapshot::normalizedFolderPath(url.path());
    if (path == folderPath) return true;
    if (folderPath == "/") return path.size() > 1 && path.front() == '/';
    // The character after the prefix decides: for the folder /media/films, the path
    // /media/films2/a.mp4 has a 2 at position 12 instead of a slash and is outside.
    return path.size() > folderPath.size() && path.compare(0, folderPath.size(), folderPath) == 0 &&
           path[folderPath.size()] == '/';
}

} // namespace veradon
