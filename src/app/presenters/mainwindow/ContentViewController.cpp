/*
 * Keeps the main window's state in step with one ScanViewModel and hands it out as strings, maps
 * and lists ready for display. Model signals arrive in modelStateChanged(), which updates the
 * sidebar and the flags kept here and then emits stateChanged, the cue to read everything again.
 * Most getters work from a fresh state() snapshot and leave the choice of screen, overlay and
 * texts to the content_view functions; only the dashboard map is cached. Alerts run in a cycle:
 * pendingAlert() picks one, alertShown() records it, and alertTriggered() or alertClosed() ends it
 * and dismisses its cause in the model.
 */
#include "app/presenters/mainwindow/ContentViewController.hpp"

#include <algorithm>
#include <utility>

#include "app/presenters/common/LanguageWatcher.hpp"
#include "app/presenters/common/ReducedMotion.hpp"
#include "app/presenters/results/ScanArchiveProgressContent.hpp"
#include "app/presenters/mainwindow/ScanDashboardContent.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QVariantList chipList(const std::vector<ScanMetricChipContent>& chips) {
    QVariantList list;
    for (const auto& chip : chips) {
        list.push_back(QVariantMap{{"title", qs(chip.title)},
                                   {"value", qs(chip.value)},
                                   {"tint", qs(chip.tint)},
                                   {"accessibilityLabel", qs(chip.accessibilityLabel)},
                                   {"widestValue", qs(chip.widestValue)}});
    }
    return list;
}

// Both a missing model and a model whose groups() is null count as 0 groups.
int groupCountOf(const ScanViewModel* model) {
    return model && model->groups() ? static_cast<int>(model->groups()->size()) : 0;
}

// The action travels as a plain int and is cast back in alertTriggered(), so both ends must use
// the same enum.
QVariantList buttonList(const std::vector<ContentAlertButton>& buttons) {
    QVariantList list;
    for (const auto& button : buttons) {
        list.push_back(QVariantMap{
            {"action", static_cast<int>(button.action)}, {"title", qs(button.title)}, {"role", qs(button.role)}});
    }
    return list;
}

} // namespace

ContentViewController::ContentViewController(QObject* parent) : QObject(parent) {
    // First of all receivers: later ones read the new state.
    connect(this, &ContentViewController::stateChanged, this, [this] { dashboard_.reset(); });
    // A new language changes no model state, but the texts are translated when they are built.
    // Emitting stateChanged also drops the cached dashboard, and foldersChanged is needed because
    // each folder's removeHelp is translated.
    connect(&LanguageWatcher::shared(), &LanguageWatcher::revisionChanged, this, &ContentViewController::stateChanged);
    connect(&LanguageWatcher::shared(), &LanguageWatcher::revisionChanged, this, &ContentViewController::foldersChanged);
}

// Null is allowed and leaves the window without a model. The connections and the remembered values
// are in place before the three signals go out, so receivers that read back at once see the new
// model.
void ContentViewController::setModel(ScanViewModel* model) {
    if (model_ == model) return;
    for (auto& connection : connections_) disconnect(connection);
    model_ = model;
    if (model_) {
        int i = 0;
        // Nine signals share one slot and fill entries 0 to 8. That leaves i at 9 for the extra
        // connection below, so connections_ needs room for ten; a signal added here needs one
        // more.
        for (auto signal : {&ScanViewModel::scanStateChanged, &ScanViewModel::progressChanged,
                            &ScanViewModel::groupsChanged, &ScanViewModel::foldersChanged, &ScanViewModel::errorChanged,
                            &ScanViewModel::recoverableScanRunChanged, &ScanViewModel::busyStateChanged,
                            &ScanViewModel::operationProgressChanged, &ScanViewModel::mergeRecoveryChanged}) {
            connections_[i++] = connect(model_, signal, this, &ContentViewController::modelStateChanged);
        }
        // foldersChanged is connected a second time. Qt calls slots in the order of connection, so
        // modelStateChanged() runs before modelFoldersChanged().
        connections_[i] = connect(model_, &ScanViewModel::foldersChanged, this, &ContentViewController::modelFoldersChanged);
        // The starting point for modelStateChanged(): without it, the new model's first signal
        // could pass for a change in emptiness.
        lastGroupsAreEmpty_ = groupCountOf(model_) == 0;
    }
    // Folders the model already has are recorded here, so that they do not count as added later.
    folderIDs_.clear();
    if (model_) {
        for (const auto& folder : model_->authorizedFolders()) folderIDs_.insert(folder.id);
    }
    emit modelChanged();
    emit stateChanged();
    emit foldersChanged();
}

// Tells an added folder from a removed one by comparing ids with the last known set. From {a, b}
// to {b, c}, c is new and folderAdded follows; from {a, b} to {a}, only foldersChanged is emitted.
void ContentViewController::modelFoldersChanged() {
    std::set<std::string> ids;
    if (model_) {
        for (const auto& folder : model_->authorizedFolders()) ids.insert(folder.id);
    }
    const bool added = std::any_of(ids.begin(), ids.end(), [this](const std::string& id) { return !folderIDs_.contains(id); });
    // Stored before the signals, so a change of folders made by a receiver is compared with the
    // current set. folderAdded comes last, when the list has already been announced.
    folderIDs_ = std::move(ids);
    emit foldersChanged();
    if (added) emit folderAdded();
}

// contentShown() reads this flag, so it has to be set before then; setting it later starts no
// restore by itself.
void ContentViewController::setRestoresLastAnalysis(bool value) {
    if (restoresLastAnalysis_ == value) return;
    restoresLastAnalysis_ = value;
    emit modelChanged();
}

void ContentViewController::setDropTargeted(bool value) {
    if (isDropTargeted_ == value) return;
    isDropTargeted_ = value;
    emit stateChanged();
}

// Showing returns the sidebar to automatic visibility rather than pinning it open. A request for
// what is already visible leaves collapse_ as it is.
void ContentViewController::setSidebarShown(bool shown) {
    if (sidebarShown() == shown) return;
    collapse_.setVisibility(shown ? SidebarCollapse::Visibility::automatic : SidebarCollapse::Visibility::detailOnly);
    emit stateChanged();
}

// The steps depend on their order: both comparisons need the previous lastGroupsAreEmpty_, so it
// is overwritten after them, and stateChanged goes last because its receivers read
// cleanupEmptiedResults_ through state().
void ContentViewController::modelStateChanged() {
    // The sidebar follows each change of the groups' emptiness after the content was shown.
    const bool groupsAreEmpty = !model_ || groupCountOf(model_) == 0;
    // Before the content is shown, collapse_ is left alone; contentShown() gives it its first
    // value.
    if (isShown_ && groupsAreEmpty != lastGroupsAreEmpty_) collapse_.update(groupsAreEmpty);
    // A move takes the last groups away while it is applied; the next scan, import, restore or
    // reset (or any group coming back) ends the "cleanup finished" state.
    if (model_ && groupsAreEmpty && !lastGroupsAreEmpty_ && model_->isMovingToTrash()) cleanupEmptiedResults_ = true;
    // Runs after the flag may have been set, so clearing wins. If a move takes 3 groups to 0 after
    // a completed scan, the flag is set and stays; once the next scan reports isScanning(), it is
    // cleared here.
    if (!model_ || !groupsAreEmpty || !model_->hasCompletedScan() || model_->isScanning() ||
        model_->isImportingScanArchive() || model_->isRestoringLastAnalysis()) {
        cleanupEmptiedResults_ = false;
    }
    lastGroupsAreEmpty_ = groupsAreEmpty;
    emit stateChanged();
}

// Gathers the inputs for the content_view decisions in one value. Without a model the defaults are
// returned, and the drop highlight is left out as well.
ContentViewState ContentViewController::state() const {
    ContentViewState s;
    if (!model_) return s;
    s.groupCount = groupCountOf(model_);
    s.isScanning = model_->isScanning();
    s.isPaused = model_->isPaused();
    s.hasCompletedScan = model_->hasCompletedScan();
    s.hasFolders = !model_->authorizedFolders().empty();
    // Cleanup and archive work are merged into a single busy flag.
    s.isBusy = model_->isCleanupOperationInProgress() || model_->isScanArchiveOperationInProgress();
    s.isRestoringLastAnalysis = model_->isRestoringLastAnalysis();
    s.isImportingScanArchive = model_->isImportingScanArchive();
    s.isDropTargeted = isDropTargeted_;
    s.hasRecoverableScanRun = model_->recoverableScanRun().has_value();
    s.cleanupEmptiedResults = cleanupEmptiedResults_;
    s.scanWarning = model_->scanWarning();
    s.unconfirmedArchiveMatches = model_->unconfirmedArchiveMatches();
    return s;
}

QString ContentViewController::detailScreen() const {
    switch (content_view::detailScreen(state())) {
    case content_view::DetailScreen::results: return QStringLiteral("results");
    case content_view::DetailScreen::dashboard: return QStringLiteral("dashboard");
    case content_view::DetailScreen::noResults: return QStringLiteral("noResults");
    case content_view::DetailScreen::start: return QStringLiteral("start");
    }
    // Reached only by a value outside the enumerators; the start screen is the fallback.
    return QStringLiteral("start");
}

QString ContentViewController::overlay() const {
    switch (content_view::overlay(state())) {
    case content_view::Overlay::restore: return QStringLiteral("restore");
    case content_view::Overlay::importArchive: return QStringLiteral("import");
    case content_view::Overlay::drop: return QStringLiteral("drop");
    case content_view::Overlay::none: return QString();
    }
    return QString();
}

// The list keeps the order of authorizedFolders(), which removeFolder() relies on when it takes an
// index.
QVariantList ContentViewController::folders() const {
    QVariantList list;
    if (!model_) return list;
    for (const auto& folder : model_->authorizedFolders()) {
        list.push_back(QVariantMap{{"id", qs(folder.id)},
                                   {"displayName", qs(folder.displayName)},
                                   {"path", qs(folder.path)},
                                   {"removeHelp", qs(L10n::format("Remove %@", {folder.displayName}))}});
    }
    return list;
}

QString ContentViewController::resultsLine() const {
    // One snapshot serves both the test and the text, so they cannot disagree.
    const auto s = state();
    return qs(s.groupCount > 0 ? content_view::resultsCountTitle(s.groupCount) : content_view::resultsEmptyTitle(s));
}

QString ContentViewController::scanButtonTitle() const { return qs(content_view::scanButtonTitle(state())); }
QString ContentViewController::scanButtonSystemImage() const { return qs(content_view::scanButtonSystemImage(state())); }
QString ContentViewController::scanButtonHelp() const { return qs(content_view::scanButtonHelp(state())); }

// Built on the first read and kept until stateChanged clears it, so repeated reads between two
// changes cost one build. Progress reaches the map because progressChanged leads to stateChanged.
QVariantMap ContentViewController::dashboard() const {
    if (!model_) return {};
    if (!dashboard_) {
        dashboard_ = dashboardOf(
            ScanDashboardContent::make(model_->progress(), model_->recoverableBytes(), model_->isPaused()));
    }
    return *dashboard_;
}

// The optional patience note becomes a flag and a string, which is empty when there is no note.
QVariantMap ContentViewController::dashboardOf(const ScanDashboardContent& content) {
    QVariantList stages;
    for (const auto& row : content.stages) {
        stages.push_back(QVariantMap{{"title", qs(row.title)},
                                     {"value", row.value},
                                     {"count", qs(row.count)},
                                     {"tint", qs(row.tint)},
                                     {"accessibilityValue", qs(row.accessibilityValue)},
                                     {"widestCount", qs(row.widestCount)}});
    }
    return QVariantMap{{"headline", qs(content.headline)},
                       {"detail", qs(content.detail)},
                       {"hasPatienceNote", content.patienceNote.has_value()},
                       {"patienceNote", qs(content.patienceNote.value_or(""))},
                       {"overallFraction", content.overallFraction},
                       {"radarSymbol", qs(content.radarSymbol)},
                       {"radarPercent", qs(content.radarPercent)},
                       {"radarWidestPercent", qs(content.radarWidestPercent)},
                       {"radarCaption", qs(content.radarCaption)},
                       {"stages", stages},
                       {"metrics", chipList(content.metrics)}};
}

QVariantMap ContentViewController::noResultsTexts() const {
    const auto texts = content_view::noResultsTexts(state());
    return {{"title", qs(texts.title)},
            {"message", qs(texts.message)},
            {"hint", qs(texts.hint)},
            {"warning", qs(texts.warning)},
            {"symbol", qs(texts.symbol)},
            {"tint", qs(texts.tint)}};
}

QVariantList ContentViewController::noResultsMetrics() const {
    return model_ ? chipList(ScanDashboardContent::noResultsMetrics(model_->progress(), model_->unconfirmedArchiveMatches()))
                  : QVariantList{};
}

// Uses the same decision as overlay(), so the map is filled exactly when that names the restore or
// the import; for the drop overlay or none it is empty.
QVariantMap ContentViewController::archiveProgress() const {
    if (!model_) return {};
    const auto s = state();
    const auto which = content_view::overlay(s);
    if (which != content_view::Overlay::restore && which != content_view::Overlay::importArchive) return {};
    // This one flag picks both the operation and its progress, which keeps the title and the
    // percentage on the same task.
    const bool restoring = which == content_view::Overlay::restore;
    const auto operation = restoring ? ScanArchiveOperation::restore : ScanArchiveOperation::importArchive;
    const double progress = restoring ? model_->lastAnalysisRestoreProgress() : model_->scanArchiveImportProgress();
    return {{"title", qs(scan_archive_progress::title(operation))},
            {"status", qs(scan_archive_progress::status(operation, progress))},
            {"percent", qs(scan_archive_progress::percentText(progress))},
            {"accessibilityLabel", qs(scan_archive_progress::accessibilityLabel(operation))},
            {"progress", progress},
            {"cancellable", scan_archive_progress::offersCancel(operation)}};
}

bool ContentViewController::reduceMotion() const { return reduced_motion::isOn(); }

bool ContentViewController::showsErrorAlert() const { return model_ && model_->errorMessage().has_value(); }

// The order is the priority. With an error and an interrupted scan both waiting, the error comes
// first; once it is dismissed, the next call can return the resume question.
ContentViewController::AlertKind ContentViewController::pendingAlert() const {
    if (showsErrorAlert()) return AlertKind::error;
    if (model_ && model_->mergeRecoveryMessage()) return AlertKind::mergeRecovery;
    if (showsResumeAlert()) return AlertKind::resume;
    return AlertKind::none;
}

// Asks about the alert on screen, not the most urgent one: an error that arrives while the resume
// question is open does not make that question unwanted.
bool ContentViewController::alertStillWanted() const {
    switch (shownAlert_) {
    case AlertKind::error: return showsErrorAlert();
    case AlertKind::mergeRecovery: return model_ && model_->mergeRecoveryMessage().has_value();
    case AlertKind::resume: return showsResumeAlert();
    case AlertKind::none: return false;
    }
    return false;
}

// Title, message, detail and buttons all go by presentedAlert(), so they describe the same kind of
// alert.
QString ContentViewController::alertTitle() const {
    switch (presentedAlert()) {
    case AlertKind::error: return qs(L10n::tr("Scan issue"));
    case AlertKind::mergeRecovery: return qs(L10n::tr("Interrupted folder merge"));
    case AlertKind::resume: return qs(L10n::tr("Resume interrupted scan?"));
    case AlertKind::none: return QString();
    }
    return QString();
}

QString ContentViewController::alertMessage() const {
    if (!model_) return QString();
    switch (presentedAlert()) {
    // The model may have dropped its message by now, so each case yields an empty string rather
    // than reading an absent value.
    case AlertKind::error: return model_->errorMessage() ? qs(*model_->errorMessage()) : QString();
    case AlertKind::mergeRecovery: return qs(model_->mergeRecoveryMessage().value_or(""));
    case AlertKind::resume:
        return model_->recoverableScanRun() ? qs(model_->recoverableScanRun()->resumeMessage()) : QString();
    case AlertKind::none: return QString();
    }
    return QString();
}

QString ContentViewController::alertDetail() const {
    if (!model_ || presentedAlert() != AlertKind::error) return QString();
    return qs(model_->errorPath().value_or(""));
}

QVariantList ContentViewController::alertButtons() const {
    switch (presentedAlert()) {
    case AlertKind::error:
        return buttonList(content_view::errorAlertButtons(model_ && model_->errorFileURL().has_value(),
                                                          model_ && model_->errorPath().has_value()));
    // The merge report has no file to act on, so it takes the error alert's buttons with the file
    // flag off.
    case AlertKind::mergeRecovery: return buttonList(content_view::errorAlertButtons(false));
    case AlertKind::resume: return buttonList(content_view::resumeAlertButtons());
    case AlertKind::none: return {};
    }
    return {};
}

// Sets the sidebar from the present groups and records their emptiness, so later model signals are
// compared with what was shown. State is announced before the launch work starts.
void ContentViewController::contentShown() {
    isShown_ = true;
    lastGroupsAreEmpty_ = !model_ || groupCountOf(model_) == 0;
    collapse_.update(lastGroupsAreEmpty_);
    emit stateChanged();
    if (restoresLastAnalysis_ && model_) {
        // The model calls back only while it lives; the restore ends with the model. Merges a crash
        // interrupted are recovered first thing, and the alert says what was done.
        model_->recoverInterruptedMerges();
        model_->restoreLastCompletedAnalysisOnLaunch();
    }
}

void ContentViewController::newAnalysis() {
    // The condition is tested again at the call, so a command that comes after the state has
    // changed is ignored; toggleScan() does the same.
    if (model_ && canStartNewAnalysis()) model_->resetForNewAnalysis();
}
void ContentViewController::chooseFolder() {
    if (model_) model_->chooseFolder();
}
void ContentViewController::toggleScan() {
    if (model_ && canToggleScan()) model_->toggleScanPlayback();
}
void ContentViewController::stopScan() {
    if (model_) model_->stopScan();
}

void ContentViewController::cancelArchiveImport() {
    if (model_) model_->cancelScanArchiveImport();
}

void ContentViewController::removeFolder(int index) {
    // An index from an outdated list is ignored: with 2 folders, 0 and 1 pass while -1 and 2 do
    // not.
    if (!model_ || index < 0 || static_cast<std::size_t>(index) >= model_->authorizedFolders().size()) return;
    // A copy, because the removal changes the list this folder is stored in.
    const auto folder = model_->authorizedFolders()[static_cast<std::size_t>(index)];
    model_->removeFolder(folder);
}

bool ContentViewController::dropUrls(const QList<QUrl>& urls) {
    // Done before the checks, so the highlight also ends when the drop is refused. The result is
    // true only if the model was given folders.
    setDropTargeted(false);
    const auto dropped = content_view::droppedFolders(urls);
    if (dropped.empty() || !model_) return false;
    model_->addDroppedFolders(dropped);
    return true;
}

// Fixes which alert is on screen. Closing then dismisses that one, even if a more urgent one has
// turned up since.
void ContentViewController::alertShown() {
    shownAlert_ = pendingAlert();
    emit stateChanged();
}

// Runs the button's action first and closes afterwards, so the model still has the error or the
// interrupted scan when the action needs it. The actions that need nothing from the model just
// close the alert.
void ContentViewController::alertTriggered(int action) {
    using Action = ContentAlertButton::Action;
    if (model_) {
        switch (static_cast<Action>(action)) {
        case Action::showInFileManager: model_->revealErrorFileInFinder(); break;
        case Action::keep: model_->keepErrorFile(); break;
        case Action::resumeScan: model_->resumeRecoverableScan(); break;
        case Action::startOver: model_->startOverRecoverableScan(); break;
        case Action::ok:
        case Action::notNow:
        case Action::copyPath: break; // the alert copied its detail
        }
    }
    alertClosed();
}

void ContentViewController::alertClosed() {
    // The kind is saved and the member reset before dismiss(), because the model may signal during
    // it, and receivers should no longer find this alert recorded as shown.
    const AlertKind shown = shownAlert_;
    shownAlert_ = AlertKind::none;
    dismiss(shown);
    emit stateChanged();
}

// Clears the cause of the closed alert alone; other waiting causes stay for pendingAlert(). The
// error and resume checks skip the call when the button's action has already cleared them.
void ContentViewController::dismiss(AlertKind kind) {
    if (!model_) return;
    if (kind == AlertKind::error && model_->errorMessage()) model_->dismissError();
    if (kind == AlertKind::mergeRecovery) model_->dismissMergeRecoveryMessage();
    if (kind == AlertKind::resume && model_->recoverableScanRun()) model_->dismissRecoverableScanPrompt();
}

} // namespace veradon
