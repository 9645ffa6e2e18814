#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "app/cleanup/BundleSummary.hpp"
#include "app/cleanup/CleanupPlan.hpp"
#include "app/cleanup/FolderCleanupCandidate.hpp"
#include "app/cleanup/SmartSelectionReport.hpp"
#include "app/cleanup/VideoResultRow.hpp"
#include "app/fileops/transfer/CleanupDestination.hpp"
#include "app/fileops/comparison/FolderComparisonResult.hpp"
#include "app/fileops/comparison/FolderComparisonSide.hpp"
#include "app/fileops/merge/FolderMergeResult.hpp"
#include "app/fileops/merge/MergeProgress.hpp"
#include "app/session/folders/AuthorizedFolderSource.hpp"
#include "app/session/cleanup/CleanupReport.hpp"
#include "app/session/cleanup/CleanupResultState.hpp"
#include "app/session/scan/OperationProgressMirror.hpp"
#include "app/session/scan/ScanProgressPublisher.hpp"
#include "app/session/ScanViewModelEnvironment.hpp"
#include "app/session/ScanViewModelRole.hpp"
#include "app/session/folders/ScopedFolderRoot.hpp"
#include "app/session/cleanup/TrashConfirmation.hpp"
#include "app/update/UpdateActivitySource.hpp"
#include "core/archive/ScanArchiveImportSummary.hpp"
#include "core/incoming/IncomingDirectoryGroup.hpp"
#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/incoming/IncomingProcessingState.hpp"
#include "core/incoming/IncomingReviewRequest.hpp"
#include "core/incoming/MonitorStatus.hpp"
#include "core/model/library/LibraryRoot.hpp"
#include "core/model/matching/MatchDecision.hpp"
#include "core/model/matching/MatchGroup.hpp"
#include "core/model/fingerprint/ProofFrame.hpp"
#include "core/model/progress/ScanProgress.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "core/pipeline/ScanEvent.hpp"
#include "core/pipeline/ScanResult.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/store/RecoverableScanRun.hpp"
#include "platform/base/Date.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/ipc/DistributedNotificationCenter.hpp"

namespace veradon {

class CoalescingWorker;
class FingerprintStore;
class IncomingStateRefresher;
class LinkedStopSource;
class OperationProgress;
class QtMainExecutor;
class ScanRunRecorder;
struct RestoredAnalysisResult;
struct DecodedScanArchive;
struct ImportedScanResult;
struct IncomingStateSnapshot;
struct ScanArchive;
struct ScanArchiveRoot;

// The scan session model behind a window (role `windowSession`) or the whole application (role
// `applicationRuntime`): it drives scans, keeps the result and the cleanup selection (never every
// copy of a group), the protected and preferred keeper folders, and mirrors and configures the
// monitor agent. Its scalars are Qt properties with change signals; the large lists are shared
// immutable vectors read through the accessors (the list models of app/models show them to QML).
//
// The model is a facade: the scan's database record (`ScanRunRecorder`), the progress throttle
// (`ScanProgressPublisher`), the event hand-over (`ScanEventChannel`), the result-state computation
// (`CleanupResultState` on a `CoalescingWorker`), the library-root sync (`LibraryRootSync`) and the
// monitor texts (`MonitorPresentation`) do the work; the implementation is split by concern over
// ScanViewModel*.cpp.
//
// Threading: every member runs on the Qt main thread and never waits for a background thread, a
// lock file or a pause. Scans, result-state refreshes, Smart Select and proof frames run on
// background threads that hold the services they use by `shared_ptr` and deliver back through the
// model's main-thread executor, which is detached when the model is destroyed: work that outlives
// its window finishes on its own and touches nothing of the window.
class ScanViewModel : public QObject, public UpdateActivitySource {
    Q_OBJECT
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY scanStateChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY scanStateChanged)
    Q_PROPERTY(bool hasCompletedScan READ hasCompletedScan NOTIFY scanStateChanged)
    Q_PROPERTY(QString currentFile READ currentFileText NOTIFY progressChanged)
    Q_PROPERTY(qint64 discoveredVideos READ discoveredVideos NOTIFY progressChanged)
    Q_PROPERTY(qint64 analyzedVideos READ analyzedVideos NOTIFY progressChanged)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY groupsChanged)
    Q_PROPERTY(qint64 recoverableBytes READ recoverableBytes NOTIFY groupsChanged)
    Q_PROPERTY(qint64 cleanupResultsRevision READ cleanupResultsRevision NOTIFY resultStateChanged)
    Q_PROPERTY(bool isPreparingResultViews READ isPreparingResultViews NOTIFY isPreparingResultViewsChanged)
    Q_PROPERTY(qint64 selectionRevision READ selectionRevision NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedGroupID READ selectedGroupIDText NOTIFY selectedGroupChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorChanged)
    Q_PROPERTY(QString errorPath READ errorPathText NOTIFY errorChanged)
    Q_PROPERTY(QString mergeRecoveryMessage READ mergeRecoveryMessageText NOTIFY mergeRecoveryChanged)
    Q_PROPERTY(bool hasRecoverableScanRun READ hasRecoverableScanRun NOTIFY recoverableScanRunChanged)
    Q_PROPERTY(bool isIncomingMonitorRunning READ isIncomingMonitorRunning NOTIFY incomingStateChanged)
    Q_PROPERTY(QString monitorStatusDescription READ monitorStatusDescriptionText NOTIFY incomingStateChanged)
    Q_PROPERTY(QString incomingQueueSummary READ incomingQueueSummaryText NOTIFY incomingStateChanged)
    Q_PROPERTY(bool isPreparingTrashSelection READ isPreparingTrashSelection NOTIFY busyStateChanged)
    Q_PROPERTY(bool isMovingToTrash READ isMovingToTrash NOTIFY busyStateChanged)
    Q_PROPERTY(bool isExportingScanArchive READ isExportingScanArchive NOTIFY busyStateChanged)
    Q_PROPERTY(bool isImportingScanArchive READ isImportingScanArchive NOTIFY busyStateChanged)
    Q_PROPERTY(bool isRestoringLastAnalysis READ isRestoringLastAnalysis NOTIFY busyStateChanged)
    Q_PROPERTY(double scanArchiveExportProgress READ scanArchiveExportProgress NOTIFY operationProgressChanged)
    Q_PROPERTY(double scanArchiveImportProgress READ scanArchiveImportProgress NOTIFY operationProgressChanged)
    Q_PROPERTY(double lastAnalysisRestoreProgress READ lastAnalysisRestoreProgress NOTIFY operationProgressChanged)
    Q_PROPERTY(QString loginItemStatusDescription READ loginItemStatusDescriptionText NOTIFY loginItemStatusChanged)

public:
    using Folder = AuthorizedFolderSource::Folder;
    using Assets = std::shared_ptr<const std::vector<VideoAsset>>;
    using Groups = std::shared_ptr<const std::vector<MatchGroup>>;
    using Decisions = std::shared_ptr<const std::vector<MatchDecision>>;
    // Called on the main thread with the checked request, or with nothing when it was refused or
    // failed (the error banner then says why, unless the refusal is a silent one).
    using ConfirmationReady = std::function<void(std::optional<TrashConfirmation>)>;

    // Builds a ready model; never fails: a database that cannot be opened is replaced by a temporary
    // one and `errorMessage` says so. Throws only when even the temporary database cannot be opened.
    ScanViewModel(ScanViewModelRole role, bool offersRecoverableScan,
                  std::optional<std::filesystem::path> databaseURL = std::nullopt,
                  ScanViewModelEnvironment environment = {}, QObject* parent = nullptr);
    ~ScanViewModel() override;

    ScanViewModelRole role() const { return role_; }
    bool offersRecoverableScan() const { return offersRecoverableScan_; }
    const std::filesystem::path& databaseURL() const;
    FingerprintStore& libraryStore() const;
    const AppSettingsSnapshot& settings() const { return settings_; }

    // ---- observable state ----------------------------------------------------------------------
    const std::vector<Folder>& authorizedFolders() const { return authorizedFolders_; }
    const std::vector<LibraryRoot>& libraryRoots() const { return libraryRoots_; }
    const ScanProgress& progress() const { return progress_; }
    const Assets& allAssets() const { return allAssets_; }
    const Groups& groups() const { return groups_; }
    const Decisions& allDecisions() const { return allDecisions_; }
    const std::vector<ProofFrame>& proofFrames() const { return proofFrames_; }
    bool isScanning() const { return isScanning_; }
    bool isPaused() const { return isPaused_; }
    bool hasCompletedScan() const { return hasCompletedScan_; }
    // What the scan whose result is shown left out that the user should hear of: folders and files
    // whose names are not valid UTF-8 (ScanPipeline::invalidNamesWarning). Empty when nothing was
    // left out, and for a result that no scan of this window produced (restored, imported, a review).
    std::string scanWarning() const;
    // Of a loaded scan archive's result while it is shown: the same-video and for-review matches
    // between its files still present that no scan here has confirmed (their groups are not shown
    // and offer nothing), kept with it as the last analysis. 0 for any other result; a scan, a reset
    // or another result ends it.
    std::int64_t unconfirmedArchiveMatches() const { return unconfirmedArchiveMatches_; }
    const std::vector<std::string>& protectedFolders() const { return protectedFolders_; }
    const std::vector<std::string>& preferredKeeperFolders() const { return preferredKeeperFolders_; }
    const std::vector<IncomingDuplicateEvent>& incomingDuplicateEvents() const { return *incomingDuplicateEvents_; }
    const std::map<IncomingProcessingState, std::int32_t>& incomingQueueCounts() const { return incomingQueueCounts_; }
    bool isIncomingMonitorRunning() const { return isIncomingMonitorRunning_; }
    const std::optional<MonitorStatus>& monitorStatus() const { return monitorStatus_; }
    const std::optional<IncomingReviewRequest>& incomingReviewRequest() const { return incomingReviewRequest_; }
    const std::optional<RecoverableScanRun>& recoverableScanRun() const { return recoverableScanRun_; }
    const std::vector<VideoResultRow>& resultRows() const { return resultState_.rows; }
    const CleanupPlan& cleanupPlan() const { return resultState_.plan; }
    const SmartSelectionReport& smartSelectionReport() const { return resultState_.smartSelectionReport; }
    const std::vector<FolderCleanupCandidate>& folderCandidates() const { return resultState_.folderCandidates; }
    const std::vector<BundleSummary>& bundleSummaries() const { return resultState_.bundleSummaries; }
    std::int64_t cleanupResultsRevision() const { return cleanupResultsRevision_; }
    bool isPreparingResultViews() const { return isPreparingResultViews_; }
    bool isPreparingTrashSelection() const { return isPreparingTrashSelection_; }
    bool isMovingToTrash() const { return isMovingToTrash_; }
    bool isExportingScanArchive() const { return isExportingScanArchive_; }
    bool isImportingScanArchive() const { return isImportingScanArchive_; }
    bool isRestoringLastAnalysis() const { return isRestoringLastAnalysis_; }
    // Fractions from 0 to 1 of the archive export, the archive import and the restore of the last analysis.
    double scanArchiveExportProgress() const { return scanArchiveExportProgress_; }
    double scanArchiveImportProgress() const { return scanArchiveImportProgress_; }
    double lastAnalysisRestoreProgress() const { return lastAnalysisRestoreProgress_; }
    const std::optional<std::string>& selectedGroupID() const { return selectedGroupID_; }
    const std::set<std::string>& selectedAssetIDs() const { return selectedAssetIDs_; }
    const std::set<std::string>& selectedFolderPaths() const { return selectedFolderPaths_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // The file the shown error is about, and the selected asset of that file.
    const std::optional<FileURL>& errorFileURL() const { return errorFileURL_; }
    // The path the shown error offers to copy (a file the desktop could not show).
    const std::optional<std::string>& errorPath() const { return errorPath_; }
    const std::optional<std::string>& errorFileAssetID() const { return errorFileAssetID_; }
    const std::optional<CleanupReport>& cleanupReport() const { return cleanupReport_; }
    const std::set<std::string>& manualKeeperAssetIDs() const { return manualKeeperAssetIDs_; }
    const std::set<std::string>& protectedFolderPaths() const { return protectedFolderPaths_; }
    const std::set<std::string>& ignoredGroupIDs() const { return ignoredGroupIDs_; }

    // Called when this window's incoming review ends (set by the window right after construction).
    std::function<void()> onIncomingReviewEnded;

    bool isCleanupOperationInProgress() const { return isPreparingTrashSelection_ || isMovingToTrash_; }
    bool isScanArchiveOperationInProgress() const {
        return isExportingScanArchive_ || isImportingScanArchive_ || isRestoringLastAnalysis_;
    }
    bool blocksUpdateInstallation() const override;
    StoredDataWork storedDataWork() const override;
    // The authorized folders' paths, in list order.
    std::vector<std::string> rootPaths() const;
    std::int64_t recoverableBytes() const;
    // The setting, and no incoming review shown in this model.
    bool allowsWholeFolderCleanup() const;
    std::optional<MatchGroup> selectedGroup() const;
    std::string smartSelectionSummary() const;
    std::string monitorStatusDescription() const;
    std::string incomingQueueSummary() const;
    // The mirrored events grouped by the folder of their new file, as the review window lists them;
    // grouped on the refresher's worker with the read. Never null.
    const std::shared_ptr<const std::vector<IncomingDirectoryGroup>>& incomingDirectoryGroups() const {
        return incomingDirectoryGroups_;
    }
    // Counts the applied refreshes whose events differed from the mirrored ones.
    std::uint64_t incomingEventsRevision() const { return incomingEventsRevision_; }

    Q_INVOKABLE bool isSelected(const QString& assetID) const;

    // ---- busy flags of the cleanup and archive operations (written by those operations) --------
    void setIsPreparingTrashSelection(bool value);
    void setIsMovingToTrash(bool value);
    void setIsExportingScanArchive(bool value);
    void setIsImportingScanArchive(bool value);
    void setIsRestoringLastAnalysis(bool value);
    void setScanArchiveExportProgress(double fraction);
    void setScanArchiveImportProgress(double fraction);
    void setLastAnalysisRestoreProgress(double fraction);
    void setIncomingReviewRequest(std::optional<IncomingReviewRequest> request);
    // A new message replaces the path the previous one offered with `path`.
    void setErrorMessage(std::optional<std::string> message, std::optional<std::string> path = std::nullopt);
    // The report sheet clears the report when it is dismissed.
    void setCleanupReport(std::optional<CleanupReport> report);

    // Assignments that views and other operations make; each schedules a result-state refresh,
    // also when the value is unchanged.
    void setAllAssets(Assets assets);
    void setGroups(Groups groups);
    void setSelectedAssetIDs(std::set<std::string> ids);
    void setSelectedFolderPaths(std::set<std::string> paths);

    // ---- scan run control ----------------------------------------------------------------------
    Q_INVOKABLE void startScan();
    Q_INVOKABLE void toggleScanPlayback();
    Q_INVOKABLE void stopScan();
    Q_INVOKABLE void resetForNewAnalysis();
    void addDroppedFolders(const std::vector<FileURL>& urls);
    Q_INVOKABLE void chooseFolder();
    void removeFolder(const Folder& folder);
    Q_INVOKABLE void resumeRecoverableScan();
    Q_INVOKABLE void startOverRecoverableScan();
    Q_INVOKABLE void dismissRecoverableScanPrompt();

    // ---- result state and selection ------------------------------------------------------------
    void selectGroup(const std::optional<MatchGroup>& group, bool resetSelection);
    void toggleAssetSelection(const VideoAsset& asset);
    Q_INVOKABLE void smartSelect();
    Q_INVOKABLE void clearCleanupSelection();
    void toggleFolderSelection(const FolderCleanupCandidate& candidate);
    Q_INVOKABLE void selectAllTrashableFolderCandidates();
    void keepBundleVideos(const BundleSummary& summary);
    void selectBundleCopies(const BundleSummary& summary);
    void selectOutsideDuplicates(const BundleSummary& summary);
    void makeKeeper(const VideoAsset& asset);

    // ---- cleanup (ScanViewModelCleanup.cpp) ----------------------------------------------------
    // Checks the current selection off the main thread, under the foreground workload lease, and
    // probes where it can go. Silent refusals: a scan, archive operation or restore under way, an
    // empty selection, a cleanup already being prepared or moved.
    void prepareSelectedTrash(bool forceAlternative, ConfirmationReady done);
    // The follow-up request for the files a Trash move could not take (the report must be the
    // current one and offer an alternative; the selection must be the one it left).
    void prepareAlternativeCleanup(const CleanupReport& report, ConfirmationReady done);
    // Asks for a folder, confirms, and moves the request into a collection folder there.
    void chooseCleanupFolder(const TrashConfirmation& confirmation);
    // Moves a confirmed request on a worker thread; the outcome arrives as `cleanupReport`.
    void moveSelectedToTrash(const TrashConfirmation& confirmation, const CleanupDestination& destination);
    Q_INVOKABLE void dismissError();
    // Takes the file the error is about (and the selected folders holding it) out of the selection.
    Q_INVOKABLE void keepErrorFile();

    // ---- resets of stored scan data (ScanViewModelResets.cpp; protected folders in ScanViewModelProtection.cpp)
    // Each throws ScanSettingsError while a cleanup (checked first) or a scan runs, and passes a
    // store error on unchanged before anything else changes.
    // Empties the cache and the stored scan runs and shrinks the database on a worker thread, then
    // clears the result (unless a scan started meanwhile) and calls back with nothing, or with the
    // store's error text and nothing else changed.
    void clearFingerprintCache(std::function<void(std::optional<std::string> error)> done);
    void forgetAuthorizedFolders();
    void resetIgnoredMatches();
    void resetProtectedFolders();

    // ---- protected and preferred keeper folders ------------------------------------------------
    void protectFolderPath(const std::string& path);
    Q_INVOKABLE void chooseProtectedFolder();
    void unprotectFolder(const std::string& path);
    Q_INVOKABLE void choosePreferredKeeperFolder();
    void removePreferredKeeperFolder(const std::string& path);
    void movePreferredKeeperFolder(const std::set<std::size_t>& offsets, std::size_t destination);

    // ---- monitor wiring ------------------------------------------------------------------------
    // Asks for a new mirror of the agent's state (its events, queue counts, status and the library
    // roots). Returns at once: the store is read on a worker (requests made while a read waits to
    // start share it) and the result is applied on the main thread, then `applied` runs.
    Q_INVOKABLE void refreshIncomingState();
    void refreshIncomingState(std::function<void()> applied);
    // After a change of the stored settings: hands them to the agent (the agent's state is read
    // again only when the change reaches it: its configuration or the library roots) and has every
    // model of the process take them at once, for its selection rules, groups and cleanup.
    Q_INVOKABLE void reloadPreferences();
    Q_INVOKABLE void pauseIncomingMonitor();
    Q_INVOKABLE void resumeIncomingMonitor();

    // ---- incoming review and incoming Trash actions (ScanViewModelIncoming.cpp) -----------------
    // Shows a review's incoming duplicates as this window's duplicate groups. Ignored when `cancel`
    // is already stopped or the model shows a review already. The request is published at once and
    // its events are read on a worker; `done` runs on the main thread when the load has ended
    // (never after the model is gone). A load whose `cancel` was stopped meanwhile applies nothing
    // and withdraws its request unless another one replaced it.
    void loadIncomingReview(const IncomingReviewRequest& request, std::stop_token cancel = {},
                            std::function<void()> done = {});
    // Marks every event of the shown review ignored (on a worker), then tells the other windows and
    // the agent. Files are never touched; the groups stay on screen. An event whose new file the user
    // already removed from its place is resolved instead (as moving that file would), and its group
    // leaves the screen.
    Q_INVOKABLE void leaveIncomingReviewUnchanged();
    // The three Trash actions of the review window. Each moves only files the event (or the folder's
    // events) recommend for the Trash, under the foreground workload lease on a worker, with one
    // retention check per event; every event given is then rewritten as reviewed or deleted, and
    // once this model's mirror shows that, the other windows and the agent are told. A new file the
    // user already removed from its place counts as moved, without a move. When the move is refused
    // or fails, an event none of whose files left stays as stored (unread stays unread).
    void moveRecommendedIncomingDuplicatesToTrash(const IncomingDuplicateEvent& event);
    void moveIncomingAssetToTrash(const VideoAsset& asset, const IncomingDuplicateEvent& event);
    void moveIncomingNewAssetsToTrash(const std::vector<IncomingDuplicateEvent>& events);
    // Moves nothing: incremental results do not cover a whole folder (the error text says so).
    void moveIncomingFolderToTrash(const IncomingDuplicateEvent& event);
    // Shows the event here when one of this window's groups holds one of its files (selecting that
    // group, the selection kept, and fronting the main window). Otherwise a review of the event is
    // stored on a worker and then posted as ApplicationNotificationCenter::openReview; a failure to
    // store it arrives later as the error text. Always true: the event was shown or handed on.
    bool focusIncomingEvent(const IncomingDuplicateEvent& event);

    // ---- reveal and open (ScanViewModelReveal.cpp) -------------------------------------------------
    // The fingerprint database's file path (plain, not percent-encoded).
    std::string cacheDatabasePath() const;
    // Shows the item, reached through its authorized folder, in the file manager; an item that is
    // gone sets the disconnected-disk or missing-file text and refreshes the incoming state. The
    // check and the file manager run on a worker.
    void revealInFinder(const FileURL& url);
    // Opens a file-manager window on the folder (on a worker; nothing in test mode without one injected).
    void openFolderInFileManager(const FileURL& folder);
    // Shows the error's file when it exists, else opens its folder; the error stays.
    Q_INVOKABLE void revealErrorFileInFinder();
    void revealIncomingAsset(const VideoAsset& asset);
    // Shows the database file in the file manager.
    Q_INVOKABLE void revealCacheInFinder();

    // ---- last completed analysis (ScanViewModelLastAnalysis.cpp) -------------------------------
    // The last-analysis file, "last-analysis.json" in the shared container, one for all windows. Throws when that folder cannot be obtained.
    static std::filesystem::path lastCompletedAnalysisURL();
    // Shows the last completed analysis again, checked against the disk, as if its scan had just
    // finished; the first window of a launch asks for it. Attempted once per model (a later call
    // does nothing) and not while a scan or a cleanup runs. The file is read, decoded, checked and
    // regrouped on a background thread while `isRestoringLastAnalysis` holds and
    // `lastAnalysisRestoreProgress` follows its progress (sampled every 100 ms). `done` is called on
    // the main thread once the restore has ended, whatever the outcome (right away when it is not
    // attempted); never when the model went away first.
    void restoreLastCompletedAnalysisOnLaunch(std::function<void()> done = {});
    // Blocks until the last-analysis saves asked so far are written or dropped (tests, benchmarks).
    static void waitForLastAnalysisWrites();
    // ---- incoming folder tasks (ScanViewModelFolderTasks.cpp) ----------------------------------
    // Called on the main thread with the outcome, or with nothing after a failure (the error banner
    // then says why).
    using FolderComparisonReady = std::function<void(std::optional<FolderComparisonResult>)>;
    using FolderMergeReady = std::function<void(std::optional<FolderMergeResult>)>;
    // Compares the folder holding the new file (incoming side) with the folder holding the library
    // file (existing side). Like every folder task it holds an operation on the update gate for its
    // whole run and the foreground workload lease (waiting for it as long as a scan, a cleanup or
    // the agent holds it) while the files are read on a worker thread; it tests no busy flag.
    void compareIncomingFolders(const VideoAsset& incomingAsset, const VideoAsset& existingAsset,
                                FolderComparisonReady done);
    // Merges the compared folders into the target side as a folder task; after a merge, the
    // incoming events whose new file lies in the comparison's incoming folder (at any depth) are
    // deleted, the incoming state is refreshed and the other windows and the agent are told.
    // `progress` hears on the main thread how far it got; stopping `stop` cancels it, and the merge
    // is rolled back.
    using FolderMergeProgressed = std::function<void(const MergeProgress&)>;
    void mergeIncomingFolders(const FolderComparisonResult& comparison, FolderComparisonSide targetSide,
                              FolderMergeReady done, FolderMergeProgressed progress = {}, std::stop_token stop = {});
    // Rolls back (or cleans up after) every folder merge a crash interrupted, as a folder task: at
    // launch, before the user works in those folders. What each recovery did, and where it left
    // what it could not undo, goes to `mergeRecoveryMessage`, as does that of a recovery a
    // comparison or a merge makes; so does, with its reason, a journal that cannot be recovered yet
    // (it stays for a later try).
    // `done` is called on the main thread at the end.
    void recoverInterruptedMerges(std::function<void()> done = {});
    const std::optional<std::string>& mergeRecoveryMessage() const { return mergeRecoveryMessage_; }
    Q_INVOKABLE void dismissMergeRecoveryMessage();
    // The name of the removable disk the file lies on (/media/<user>/<name>, /run/media/<user>/<name>,
    // /mnt/<name>) when that disk is not connected; nothing otherwise.
    static std::optional<std::string> disconnectedVolumeName(const FileURL& url);

    // ---- monitor control (ScanViewModelMonitor.cpp) --------------------------------------------
    // Stores the switch and the agent's configuration. On: asks the agent to request notification
    // permission, registers its login item (and starts it) and reloads the preferences. Off: waits
    // on a worker thread for the agent to stop, then, if the switch is still off, removes the login
    // item and reloads; an agent that does not stop in time keeps its login item and the banner
    // says so. Returns at once: false, with nothing else done, when the settings file could not
    // take the switch.
    Q_INVOKABLE bool setIncomingMonitorEnabled(bool enabled);
    // The root's monitoring choice back to automatic, then the roots synchronized with the folders.
    void setLibraryRootAutomatic(const std::string& rootID);
    // Includes or excludes the root from watching, or its files from the comparison of new files.
    void setLibraryRootMonitoring(bool enabled, const std::string& rootID);
    void setLibraryRootComparison(bool enabled, const std::string& rootID);
    // The agent's login item state ("Not registered", "Enabled", "Unavailable", ...).
    std::string loginItemStatusDescription() const;
    // The application's version as saved analyses and scan archives record it: the version, then
    // the build number when the build has one, joined by a space.
    static std::string appVersionString();

    // ---- scan archive (ScanViewModelArchive.cpp) ---------------------------------------------
    // The outcome of an archive operation, on the main thread: its value, nothing when the user
    // cancelled the panel, or the operation's failure unchanged (then the value is nothing).
    using ScanArchiveExported = std::function<void(std::optional<FileURL> written, std::exception_ptr failure)>;
    using ScanArchiveImported =
        std::function<void(std::optional<ScanArchiveImportSummary> summary, std::exception_ptr failure)>;
    // Asks where to save and writes the cache with the shown result there, streaming and atomically,
    // on a worker. Throws ScanSettingsError at once while a cleanup, a scan, an export or an import
    // runs (in that order); a restore of the last analysis is no reason to refuse.
    void exportScanArchive(ScanArchiveExported done);
    // Asks for an archive, reads and checks it on a worker, relinks its roots (asking for each one
    // it cannot find), imports its entries under the foreground workload lease and shows its
    // result. Throws ScanSettingsError at once while a cleanup, a scan, an import or an export runs
    // (in that order).
    void importScanArchive(ScanArchiveImported done);
    // Stops the running import at its next check (within a MiB of the file it hashes): the entries
    // stored so far stay, each one whole, the shown result stays as it was, and the import answers
    // as for a cancelled panel. Nothing when no import runs.
    Q_INVOKABLE void cancelScanArchiveImport();
    // "Veradon Scan <now as ISO 8601 with "-" for ":">.veradon-scan.json".
    static std::string defaultScanArchiveFileName();
    // The current moment as ISO 8601 in UTC ("2026-12-12T15-04-05Z"), every ":" replaced by "-".
    static std::string archiveTimestamp();

    // ---- for tests and benchmarks --------------------------------------------------------------
    // Blocks until the scan's queued database writes (checkpoints, item batches, run closes) are done.
    void waitForDatabaseWrites();
    // The most events the last scan's channel held at once.
    std::size_t lastScanChannelPeakDepth() const;
    // How often `progress` was assigned since construction.
    std::int64_t progressAssignmentCount() const { return progressAssignments_; }
    // How often a refresh of the agent's state was asked for since construction, and whether one of
    // those has not been applied yet.
    std::uint64_t incomingStateRequestCount() const;
    bool isRefreshingIncomingState() const;

    // The list order of the preferred keeper folders after a list view's move.
    static std::vector<std::string> movedEntries(std::vector<std::string> list, const std::set<std::size_t>& offsets,
                                                 std::size_t destination);
    // Whether the file lies in the normalized folder or below it ("/a/b" holds "/a/b/c.mov", not "/a/bc.mov").
    static bool isInsideOrEqualTo(const FileURL& url, const std::string& folderPath);

signals:
    void scanStateChanged();
    void progressChanged();
    void allAssetsChanged();
    void groupsChanged();
    void proofFramesChanged();
    void resultStateChanged();
    void isPreparingResultViewsChanged();
    void selectionChanged();
    void selectedGroupChanged();
    void errorChanged();
    void mergeRecoveryChanged();
    void recoverableScanRunChanged();
    void incomingStateChanged();
    void libraryRootsChanged();
    void foldersChanged();
    void settingsListsChanged();
    void busyStateChanged();
    void operationProgressChanged();
    void incomingReviewRequestChanged();
    void cleanupReportChanged();
    void loginItemStatusChanged();

private:
    struct Services;
    struct ActiveScan;

    // construction (ScanViewModel.cpp)
    // The environment's test mode, else whether VERADON_TEST_MODE is set.
    bool isTestMode() const;
    void openDatabase(const std::optional<std::filesystem::path>& databaseURL, bool testMode);
    void refreshPublishedSettingsLists();
    QString currentFileText() const { return QString::fromStdString(progress_.currentFile); }
    qint64 discoveredVideos() const { return progress_.discoveredVideos; }
    qint64 analyzedVideos() const { return progress_.analyzedVideos; }
    int groupCount() const { return static_cast<int>(groups_->size()); }
    qint64 selectionRevision() const { return selectionRevision_; }
    QString selectedGroupIDText() const { return QString::fromStdString(selectedGroupID_.value_or("")); }
    QString errorMessageText() const { return QString::fromStdString(errorMessage_.value_or("")); }
    QString errorPathText() const { return QString::fromStdString(errorPath_.value_or("")); }
    QString mergeRecoveryMessageText() const { return QString::fromStdString(mergeRecoveryMessage_.value_or("")); }
    bool hasRecoverableScanRun() const { return recoverableScanRun_.has_value(); }
    QString monitorStatusDescriptionText() const { return QString::fromStdString(monitorStatusDescription()); }
    QString incomingQueueSummaryText() const { return QString::fromStdString(incomingQueueSummary()); }
    void setBusyFlag(bool& flag, bool value);
    void setOperationProgress(double& fraction, double value);
    void setScanState(bool isScanning, bool isPaused, bool hasCompletedScan);
    void setRecoverableScanRun(std::optional<RecoverableScanRun> run);
    void setProofFrames(std::vector<ProofFrame> frames);
    void setSelectedGroupID(std::optional<std::string> id);

    // scan (ScanViewModelScan.cpp)
    void startScan(const std::optional<RecoverableScanRun>& resuming, bool abandoningRecoverableRun);
    void runScan(const std::vector<FileURL>& roots, const Uuid& scanID,
                 std::optional<std::vector<FileURL>> resumeDiscoveredURLs);
    void handleScanEvents(const Uuid& scanID, std::vector<ScanEvent>& batch);
    void handleScanEvent(const ScanEvent& event, std::set<std::string>& shownIDs);
    // On the beat while a scan runs: the newest progress and the groups built since the last
    // publication, when either waits and a publication is due.
    void publishOnBeat();
    void showWaitingProgress();
    void showBuiltGroups();
    void showPausedIfNeeded(const Uuid& scanID);
    void acceptScanResult(const Uuid& scanID, ScanResult& result);
    // Ends the scan without a result and shows why (the lease could not be taken, the disk is full).
    void scanFailed(const Uuid& scanID, const std::string& description);
    void publishProgress(ScanProgress progress, bool force);
    void refreshRecoverableScanRun();
    std::optional<Uuid> activeScanID() const;

    // result state (ScanViewModelResults.cpp)
    void scheduleResultStateRefresh();
    void publishResultState(CleanupResultState state);
    void clearResultState();
    // Before a loaded result (a restored analysis, an imported archive) replaces the shown one: no
    // refresh started for the old result publishes, and its derived state is dropped.
    void discardShownResultState();
    // After a loaded result was assigned: it counts as completed, its first group is focused with
    // the default selection, its progress is published at once and its derived state computed.
    // `unconfirmedArchiveMatches`: of a loaded archive's result (unconfirmedArchiveMatches()).
    void showLoadedResult(ScanProgress progress, std::int64_t unconfirmedArchiveMatches = 0);
    // Regroups the scan's assets under the current settings and protected folders. The selection
    // keeps the files still grouped (never every copy of a group), and the focus follows the
    // focused group's files.
    void rebuildGroupsFromCurrentScan();
    // The group that takes the place of `previous` after a regrouping: the one with its id, else
    // the one holding most of its files, else the first group; nothing without groups.
    std::optional<MatchGroup> successorOf(const std::optional<MatchGroup>& previous) const;
    std::set<std::string> defaultSelection(const std::optional<MatchGroup>& group) const;
    // The files of `groups` now follow proposals (Smart Select, a default selection, a keeper choice)
    // until the user changes one of them.
    void markProposed(std::span<const MatchGroup> groups);
    // The groups whose every file is as a proposal left it, proposed again under the current keeper
    // policy; other files keep their state.
    std::set<std::string> selectionProposedAgain(std::set<std::string> selection) const;
    std::set<std::string> selectionByAdding(const std::set<std::string>& ids,
                                            const std::optional<std::set<std::string>>& base) const;
    void addToCleanupSelection(const std::set<std::string>& ids);
    std::string unsafeSelectionMessage(std::int64_t groupCount) const;
    void reportUnsafeSelection(const CleanupPlan& plan);
    // The selection task of Smart Select and the folder operations: `compute` runs off the main
    // thread on a snapshot, `apply` on the main thread unless a newer task replaced it.
    template <typename Result>
    void startSelectionTask(std::function<Result()> compute, std::function<void(Result&)> apply);
    void cancelSelectionTask();
    // Adds whole folders (and the files selected in them) unless the plan would empty a group.
    void startFolderSelection(std::set<std::string> selection, std::set<std::string> folders);
    bool isProtectedForSelection(const VideoAsset& asset) const;

    // cleanup (ScanViewModelCleanup.cpp)
    struct CleanupOutcome;
    CleanupPlan currentCleanupPlan() const;
    bool validateCleanupSelection(const CleanupPlan& plan);
    void presentTrashError(const std::exception_ptr& error, const std::vector<VideoAsset>& selectedAssets);
    std::vector<ScopedFolderRoot> scopedFolderRoots() const;
    void applyCleanupOutcome(const TrashConfirmation& confirmation, const CleanupOutcome& outcome);
    // Takes the assets out of the result: out of `allAssets`, with their decisions and manual keepers,
    // and out of the groups (a group left with one copy goes; one that lost its keeper keeps its first
    // copy). Returns the ids still grouped. The selection is the caller's.
    std::set<std::string> removeAssetsFromResult(const std::set<std::string>& removed);
    static std::string canonicalFilePath(const FileURL& url);

    // incoming (ScanViewModelIncoming.cpp)
    struct IncomingTrashOutcome;
    void applyIncomingReview(std::vector<IncomingDuplicateEvent> events);
    void performIncomingTrash(std::vector<VideoAsset> assets, std::vector<IncomingDuplicateEvent> events);
    void finishIncomingTrash(const IncomingTrashOutcome& outcome);
    // After a cleanup moved files of the shown review: its events are rewritten or deleted on a worker.
    void reconcileIncomingReviewAfterCleanup(const std::set<std::string>& movedAssetIDs);
    // After an incoming action of this model changed stored events: the other models of the process
    // and the agent are told.
    void announceIncomingEventsChanged();
    void onIncomingEventsChanged(const QObject* source);
    // Reads the shown review's events again (on a worker; a burst costs the read in flight and one
    // more), then drops what they no longer list.
    void refreshIncomingReview();
    void dropIncomingReviewAssetsNoLongerListed(const IncomingReviewRequest& request, const std::set<std::string>& listed);
    void bringMainWindowToFront();

    // reveal (ScanViewModelReveal.cpp)
    std::shared_ptr<DesktopFileManager> desktopFileManager() const;
    enum class FileManagerView { item, folder };
    // On a worker: the desktop shows the path; where nothing can, `model` says so with the path, on
    // the main thread (through `main`, which runs nothing once the model is gone).
    static void showOnDesktop(DesktopFileManager& fileManager, const std::filesystem::path& path, FileManagerView view,
                              const std::shared_ptr<QtMainExecutor>& main, ScanViewModel* model);

    // resets (ScanViewModelResets.cpp)
    void guardStoredDataChange() const;
    void clearResult();

    // protection (ScanViewModelProtection.cpp)
    // The protected folders as stored, normalized.
    static std::set<std::string> storedProtectedFolderPaths();
    void writeProtectedFolderPaths();
    // Brings this model's protected folders, its files, their stored marks and its selection in
    // line with the changes of the stored list (another model changed it).
    void takeStoredProtectedFolders();
    // What protecting (or no longer protecting) a folder does to this model's files and selection.
    void applyProtectedFolder(const std::string& folder);
    void applyUnprotectedFolder(const std::string& folder);
    void updateProtectionFlag(const std::string& folderPath, bool isProtected);
    bool isInsideProtectedFolder(const FileURL& url) const;
    void updatePreferredKeeperFolders(const std::vector<std::string>& list);

    // scan archive (ScanViewModelArchive.cpp)
    using RootMappings = std::map<std::string, FileURL>;
    void guardScanArchiveOperation(bool exporting) const;
    void startScanArchiveProgress(std::int64_t completedUnits, void (ScanViewModel::*publish)(double));
    // Stops the progress mirror and clears the flag of the export or import that ran.
    void endScanArchiveOperation();
    void writeScanArchive(const FileURL& url, ScanArchiveExported done);
    void readScanArchive(const FileURL& url, ScanArchiveImported done);
    void relinkScanArchive(std::shared_ptr<DecodedScanArchive> decoded, ScanArchiveImported done);
    void importScanArchiveEntries(std::shared_ptr<DecodedScanArchive> decoded, RootMappings mappings,
                                  ScanArchiveImported done);
    void finishScanArchiveImport(const ScanArchiveImportSummary& summary, const std::optional<ImportedScanResult>& result,
                                 const ScanArchiveImported& done);
    // Maps each required root to a current folder, asking for those it cannot find, one panel at a
    // time in archive order; calls back with the mappings.
    void rootMappings(const DecodedScanArchive& decoded, std::function<void(RootMappings)> done);
    // The relink panel, opened at `suggestion` when there is one.
    void chooseRelinkedRoot(const ScanArchiveRoot& root, const std::optional<FileURL>& suggestion,
                            std::function<void(std::optional<FileURL>)> done);
    void applyImportedScanResult(const ImportedScanResult& result);
    std::shared_ptr<OperationProgress> archiveProgress_;
    OperationProgressMirror archiveProgressMirror_;
    // The running import's stop, stopped by its Cancel and by the application's quit.
    std::shared_ptr<LinkedStopSource> archiveImportStop_;

    // monitor (ScanViewModelMonitor.cpp)
    void syncLibraryRoots(const std::optional<Date>& lastIndexedAt);
    // Stops watching the roots of the folders that left the list (LibraryRootSync::forget).
    void forgetLibraryRootsOf(const std::vector<Folder>& previous);
    void setLibraryRoots(std::vector<LibraryRoot> roots);
    // Stores the agent's configuration and sends it the reload command.
    void publishMonitorConfiguration();
    // The configuration and reload command, then a refresh of the mirror.
    void restartIncomingMonitorIfNeeded();
    // How the refresher reads the agent's state on its worker.
    std::function<IncomingStateSnapshot()> incomingStateRead() const;
    void applyIncomingState(IncomingStateSnapshot& state, std::uint64_t answeredRequest);
    void installIncomingQueueWakeObserver();
    void processIncomingQueueSoon();
    bool configureLoginItem(bool enabled);
    void foldersDidChange();

    // last completed analysis (ScanViewModelLastAnalysis.cpp)
    // Saves the shown result through the process's last-analysis writer (nothing while an incoming
    // review is shown, before a result completed, or without assets); `progress` defaults to the
    // published one.
    void saveLastCompletedAnalysisSoon(std::optional<ScanProgress> progress = std::nullopt);
    void applyRestoredAnalysis(RestoredAnalysisResult result);
    void endLastAnalysisRestore();
    // Deletes the last-analysis file; a save still waiting or writing never puts it back.
    void removeLastCompletedAnalysis();
    // The writer's generation of this model's last save; a new analysis cancels it.
    std::optional<std::uint64_t> lastAnalysisSaveGeneration_;
    bool didStartLastAnalysisRestore_ = false;
    std::shared_ptr<std::stop_source> lastAnalysisRestoreStop_; // the running restore's worker
    OperationProgressMirror lastAnalysisRestoreMirror_;
    // incoming folder tasks (ScanViewModelFolderTasks.cpp)
    // Runs `operation` with the authorized folders' roots on a worker thread under the update gate
    // and the foreground workload lease; `afterLease` runs there after a success, once the lease
    // is given back; `done` gets the value (or nothing, the error shown) on the main thread. The
    // operation runs with `stop` as its thread's cancellation token.
    template <typename Result>
    void performFolderTask(std::function<Result(const std::vector<ScopedFolderRoot>&)> operation,
                           std::function<void(const Result&)> afterLease, std::function<void(std::optional<Result>)> done,
                           std::stop_token stop = {});
    // Adds what recoveries of interrupted merges did to `mergeRecoveryMessage`.
    void addMergeRecoveryMessages(const std::vector<std::string>& messages);
    // The comparison with every folder and item URL rebuilt under the roots; absent URLs stay absent.
    static FolderComparisonResult securityScopedComparison(const FolderComparisonResult& comparison,
                                                           const std::vector<ScopedFolderRoot>& roots);

    // monitor control (ScanViewModelMonitor.cpp)
    void finishEnablingIncomingMonitor();
    void finishDisablingIncomingMonitor(bool agentStopped);
    void takeLoginItemSwitch();
    // Takes the stored settings and protected folders into this model: its selection rules, groups
    // and published lists follow them. While a cleanup runs they wait until it has ended.
    void takeStoredPreferences();
    void updateLibraryRootRole(const std::function<void(FingerprintStore&)>& write);
    QString loginItemStatusDescriptionText() const { return QString::fromStdString(loginItemStatusDescription()); }

    const ScanViewModelRole role_;
    const bool offersRecoverableScan_;
    ScanViewModelEnvironment environment_;
    std::shared_ptr<QtMainExecutor> main_;
    std::shared_ptr<Services> services_;
    std::unique_ptr<ScanRunRecorder> recorder_;
    std::unique_ptr<CoalescingWorker> resultWorker_;
    std::unique_ptr<CoalescingWorker> selectionWorker_;
    std::unique_ptr<CoalescingWorker> proofWorker_;
    std::unique_ptr<IncomingStateRefresher> incomingRefresher_;
    std::uint64_t libraryRootsSetAtRequest_ = 0; // the refresher's latest request when the roots were last set here
    std::unique_ptr<DistributedNotificationCenter::Observation> incomingWakeObserver_;
    std::unique_ptr<CoalescingWorker> incomingReviewWorker_; // made with the first review shown

    // observable state
    std::vector<Folder> authorizedFolders_;
    std::vector<LibraryRoot> libraryRoots_;
    ScanProgress progress_;
    Assets allAssets_;
    Groups groups_;
    std::vector<ProofFrame> proofFrames_;
    bool isScanning_ = false;
    bool isPaused_ = false;
    bool hasCompletedScan_ = false;
    // Of the scan whose result is shown (ScanResult::invalidNameItems); 0 for any other result.
    std::int64_t shownScanInvalidNameItems_ = 0;
    std::int64_t unconfirmedArchiveMatches_ = 0;
    std::vector<std::string> protectedFolders_;
    std::vector<std::string> preferredKeeperFolders_;
    std::shared_ptr<const std::vector<IncomingDuplicateEvent>> incomingDuplicateEvents_ =
        std::make_shared<const std::vector<IncomingDuplicateEvent>>();
    std::shared_ptr<const std::vector<IncomingDirectoryGroup>> incomingDirectoryGroups_ =
        std::make_shared<const std::vector<IncomingDirectoryGroup>>();
    std::uint64_t incomingEventsRevision_ = 0;
    std::map<IncomingProcessingState, std::int32_t> incomingQueueCounts_;
    bool isIncomingMonitorRunning_ = false;
    std::optional<MonitorStatus> monitorStatus_;
    std::optional<IncomingReviewRequest> incomingReviewRequest_;
    bool isIncomingReviewShown_ = false;             // the request's events are the result (once applied)
    bool incomingReviewChangedWhileLoading_ = false; // another window changed stored events meanwhile
    std::optional<RecoverableScanRun> recoverableScanRun_;
    CleanupResultState resultState_;
    std::int64_t cleanupResultsRevision_ = 0;
    bool isPreparingResultViews_ = false;
    bool isPreparingTrashSelection_ = false;
    bool isMovingToTrash_ = false;
    bool isExportingScanArchive_ = false;
    bool isImportingScanArchive_ = false;
    bool isRestoringLastAnalysis_ = false;
    double scanArchiveExportProgress_ = 0;
    double scanArchiveImportProgress_ = 0;
    double lastAnalysisRestoreProgress_ = 0;
    std::optional<std::string> selectedGroupID_;
    std::set<std::string> selectedAssetIDs_;
    std::set<std::string> selectedFolderPaths_;
    std::int64_t selectionRevision_ = 0;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> mergeRecoveryMessage_;
    std::optional<FileURL> errorFileURL_;
    std::optional<std::string> errorPath_;
    std::optional<std::string> errorFileAssetID_;
    std::optional<CleanupReport> cleanupReport_;

    // working state
    AppSettingsSnapshot settings_;
    Decisions allDecisions_;
    std::set<std::string> manualKeeperAssetIDs_;
    // Files whose selection state a proposal set and no one changed since (see `markProposed`).
    std::set<std::string> proposedAssetIDs_;
    std::set<std::string> protectedFolderPaths_;
    std::set<std::string> takenProtectedFolderPaths_; // the stored list as this model last took it
    bool preferencesWaiting_ = false;                 // changed during a cleanup, not taken yet
    bool regroupScanResult_ = false;                  // settings changed while the scan ran
    std::set<std::string> ignoredGroupIDs_;
    std::shared_ptr<ActiveScan> activeScan_;
    ScanProgressPublisher publisher_;
    std::int64_t resultStateGeneration_ = 0;
    std::uint64_t selectionTaskToken_ = 0;
    bool selectionTaskPending_ = false; // the latest selection task has not landed yet
    std::size_t lastChannelPeakDepth_ = 0;
    std::int64_t progressAssignments_ = 0;
    // While a scan runs, the views hear of its reports on the animation beat only.
    AnimationBeat::Listener progressBeat_{[this] { publishOnBeat(); }};
    // Groups the scan built that the views were not told of yet; they go with the next publication.
    std::vector<MatchGroup> builtGroups_;
};

} // namespace veradon
