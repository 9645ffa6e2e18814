/*
 * Decides for each menu item, named by a string, whether it is enabled, and runs its action. Both
 * paths share one set of rules: trigger asks isEnabled first, so the pointers its actions
 * dereference have already been checked there. Scan items act on the focused model, the monitor
 * items on the runtime model, and the window items on the callbacks in Windows. Signals from the
 * models and the update manager end in bump, which raises the revision so that the views ask
 * again.
 */
#include "app/presenters/mainwindow/MainWindowCommands.hpp"

#include "app/session/ScanViewModel.hpp"
#include "app/update/SoftwareUpdateManager.hpp"
#include "core/base/ErrorDescription.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

MainWindowCommands::MainWindowCommands(ScanViewModel& runtimeModel, Windows windows, QObject* parent)
    : QObject(parent), runtime_(runtimeModel), windows_(std::move(windows)) {
    // The default importer forwards to the model it is handed, so it keeps no model of its own and
    // works for whichever one has the focus.
    importArchive_ = [](ScanViewModel& model, ArchiveImportDone done) { model.importScanArchive(std::move(done)); };
    // This connection is kept out of focusedConnections_, so a change of focus does not cut it.
    // The monitor items depend on the runtime model even when no window has the focus.
    connect(&runtime_, &ScanViewModel::incomingStateChanged, this, &MainWindowCommands::bump);
}

void MainWindowCommands::bump() {
    ++revision_;
    emit revisionChanged();
}

void MainWindowCommands::setFocusedModel(ScanViewModel* model) {
    // Without this return, setting the same model again would raise the revision for nothing.
    if (focused_ == model) return;
    // The old model's signals must be cut before follow overwrites the stored handles. Otherwise a
    // window without the focus would go on raising the revision.
    for (auto& connection : focusedConnections_) disconnect(connection);
    focused_ = model;
    follow(model);
    bump();
}

void MainWindowCommands::follow(ScanViewModel* model) {
    if (!model) return;
    // Seven signals fill slots 0 to 6 and the destroyed connection below takes slot 7, which uses
    // up the eight slots of focusedConnections_. Another signal in this list needs a larger array.
    int i = 0;
    for (auto signal : {&ScanViewModel::scanStateChanged, &ScanViewModel::busyStateChanged, &ScanViewModel::groupsChanged,
                        &ScanViewModel::resultStateChanged, &ScanViewModel::selectionChanged,
                        &ScanViewModel::foldersChanged, &ScanViewModel::incomingReviewRequestChanged}) {
        focusedConnections_[i++] = connect(model, signal, this, &MainWindowCommands::bump);
    }
    // A model that goes away takes the focus with it.
    focusedConnections_[i] = connect(model, &QObject::destroyed, this, &MainWindowCommands::bump);
}

// Null is accepted and leaves the update item disabled. The final bump runs in either case,
// because the item's title and state depend on whether a manager is present.
void MainWindowCommands::setUpdateManager(SoftwareUpdateManager* manager) {
    updates_ = manager;
    if (manager) {
        connect(manager, &SoftwareUpdateManager::canCheckForUpdatesChanged, this, &MainWindowCommands::bump);
        connect(manager, &SoftwareUpdateManager::isReadyToInstallOnQuitChanged, this, &MainWindowCommands::bump);
    }
    bump();
}

std::string MainWindowCommands::scanCommandTitle() const {
    const ScanViewModel* model = focused_.data();
    // The paused flag counts only during a scan, so without a focused model, or with an idle one,
    // the title is "Start Scan".
    if (!model || !model->isScanning()) return L10n::tr("Start Scan");
    return L10n::tr(model->isPaused() ? "Resume Scan" : "Pause Scan");
}

std::string MainWindowCommands::updateCommandTitle() const {
    if (updates_ && updates_->isReadyToInstallOnQuit()) return L10n::tr("Update ready – installs when you quit");
    return L10n::tr("Check for Updates…");
}

// The rules run from the least demanding to the most: items that are always available, then those
// that need the update manager or runtime model, then those that need a focused model. The int is
// ignored; it lets a view pass the revision, so that its expression is evaluated again when the
// revision changes.
bool MainWindowCommands::isEnabled(const QString& itemText, int) const {
    const std::string item = itemText.toStdString();
    const ScanViewModel* model = focused_.data();
    if (item == "about" || item == "addedFilesReview" || item == "resumeMonitor" || item == "help" ||
        item == "settings" || item == "newWindow" || item == "quit") {
        return true;
    }
    // A release waiting for the quit keeps the item enabled even when no new check can start,
    // since the item then only opens the dialog.
    if (item == "checkForUpdates") return updates_ && (updates_->canCheckForUpdates() || updates_->isReadyToInstallOnQuit());
    if (item == "pauseMonitor") return runtime_.isIncomingMonitorRunning();
    // Every rule below dereferences the model, so a new item that works without a focused window
    // belongs above this line.
    if (!model) return false;
    const bool cleanup = model->isCleanupOperationInProgress();
    const bool archive = model->isScanArchiveOperationInProgress();
    if (item == "newAnalysis" || item == "chooseFolder") return !cleanup && !archive;
    if (item == "loadScan") return !cleanup && !model->isScanning() && !archive;
    if (item == "toggleScan") {
        // An empty folder list blocks only the start of a scan. One that is already running can
        // still be paused or resumed.
        return !cleanup && !archive && !(!model->isScanning() && model->authorizedFolders().empty());
    }
    if (item == "stopScan") return model->isScanning();
    if (item == "moveToFolder") {
        const CleanupPlan& plan = model->cleanupPlan();
        // The plan must be safe and name at least one asset, and no earlier move or its
        // preparation may still be under way, so a second trigger cannot start an overlapping one.
        return plan.isSafeToMove() && !plan.affectedAssetIDs.empty() && !model->isMovingToTrash() &&
               !model->isPreparingTrashSelection();
    }
    if (item == "selectSafeDuplicates") return !cleanup && !model->groups()->empty();
    if (item == "clearCleanupSelection") return !cleanup && model->cleanupPlan().totalItemCount() != 0;
    if (item == "leaveUnchanged") return model->incomingReviewRequest().has_value();
    return false;
}

void MainWindowCommands::trigger(const QString& itemText) {
    // This check also guards the pointers: past it, updates_ is set for "checkForUpdates" and the
    // focused model is set for the items that use it. Unknown names stop here too.
    if (!isEnabled(itemText)) return;
    const std::string item = itemText.toStdString();
    // Window callbacks may be left unset; an empty std::function would throw when called.
    auto call = [](const std::function<void()>& action) {
        if (action) action();
    };
    if (item == "about") return call(windows_.showAbout);
    if (item == "checkForUpdates") {
        // A waiting release is offered as it is; otherwise the dialog follows a new check.
        if (!updates_->isReadyToInstallOnQuit()) updates_->checkForUpdates();
        return windows_.openWindow ? windows_.openWindow(QStringLiteral("software-update")) : void();
    }
    if (item == "addedFilesReview") return windows_.openWindow ? windows_.openWindow(QStringLiteral("incoming-duplicates")) : void();
    if (item == "help") return windows_.openWindow ? windows_.openWindow(QStringLiteral("help-guide")) : void();
    if (item == "settings") return call(windows_.openSettings);
    if (item == "newWindow") return call(windows_.newMainWindow);
    if (item == "quit") return call(windows_.quit);
    if (item == "pauseMonitor") return runtime_.pauseIncomingMonitor();
    if (item == "resumeMonitor") return runtime_.resumeIncomingMonitor();

    ScanViewModel* model = focused_.data();
    if (item == "newAnalysis") return model->resetForNewAnalysis();
    if (item == "loadScan") return loadScanArchive();
    if (item == "chooseFolder") return model->chooseFolder();
    if (item == "toggleScan") return model->toggleScanPlayback();
    if (item == "stopScan") return model->stopScan();
    if (item == "selectSafeDuplicates") return model->smartSelect();
    if (item == "clearCleanupSelection") return model->clearCleanupSelection();
    if (item == "leaveUnchanged") return model->leaveIncomingReviewUnchanged();
    if (item == "moveToFolder") {
        // The task keeps the model it started on, whichever window has the focus when it answers.
        QPointer<ScanViewModel> target = model;
        model->prepareSelectedTrash(false, [target](std::optional<TrashConfirmation> confirmation) {
            // Two things can end the move here: no confirmation came back, or the model was
            // destroyed while it was being prepared.
            if (confirmation && target) target->chooseCleanupFolder(*confirmation);
        });
    }
}

void MainWindowCommands::loadScanArchive() {
    ScanViewModel* model = focused_.data();
    // This method is public and can be called without going through trigger, so it repeats the
    // check for a focused model.
    if (!model || !importArchive_) return;
    QPointer<ScanViewModel> target = model;
    try {
        importArchive_(*model, [target](std::optional<ScanArchiveImportSummary> summary, std::exception_ptr failure) {
            if (target) applyArchiveImportOutcome(*target, summary, failure);
        });
    } catch (...) {
        // An importer that throws before it returns is reported the same way as one that passes
        // its failure to the callback.
        applyArchiveImportOutcome(*model, std::nullopt, std::current_exception());
    }
}

void MainWindowCommands::applyArchiveImportOutcome(ScanViewModel& model,
                                                   const std::optional<ScanArchiveImportSummary>& summary,
                                                   std::exception_ptr failure) {
    // A failure takes precedence over any summary. With neither, the user cancelled and the error
    // text stays as it was, as it does after an import that brought something in.
    if (failure) {
        model.setErrorMessage(describeError(failure, L10n::tr("Could Not Complete Action")));
        return;
    }
    if (summary && !summary->importedSomething()) model.setErrorMessage(summary->message());
}

} // namespace veradon
