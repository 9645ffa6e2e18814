/*
 * Keeps the results screen in step with its model: model signals and view-state setters lead to a
 * request key, a new key starts a background build, and the finished projection goes to the four
 * list models at once. Texts and enable rules are computed on each read from the model, the stored
 * projection and the flags, so a change becomes visible only through the matching signal. Moves
 * start with an asynchronous preparation by the model; its confirmation is either carried out
 * directly or kept pending until an alert button uses it or the alert closes.
 */
#include "app/presenters/results/ResultsCleanupController.hpp"

#include "app/models/ProjectionBundleListModel.hpp"
#include "app/models/ProjectionFileEntryListModel.hpp"
#include "app/models/ProjectionFolderListModel.hpp"
#include "app/models/ProjectionGroupListModel.hpp"
#include "app/presenters/common/LanguageWatcher.hpp"
#include "app/presenters/results/CleanupBarContent.hpp"
#include "app/presenters/results/CleanupReportController.hpp"
#include "app/presenters/results/ProjectionRefresher.hpp"
#include "app/presenters/results/ResultsHeaderContent.hpp"
#include "app/presenters/results/ScanArchiveProgressContent.hpp"
#include "app/presenters/results/TrashConfirmationPresentation.hpp"
#include "app/qt/QtMainExecutor.hpp"
#include "core/base/ErrorDescription.hpp"
#include "platform/text/Text.hpp"

namespace veradon {
namespace {

// "Export Analysis": the model's archive export; a refusal or failure becomes its description.
void exportThroughModel(ScanViewModel& model, ResultsCleanupController::ExportFinished finished) {
    // A failure can arrive in two ways, thrown by the call itself or handed to its callback later.
    // Both end in `finished`, so the caller handles a single kind of answer.
    try {
        // The exported file's URL is ignored; without an exception the answer is nullopt, which
        // callers take as nothing to report.
        model.exportScanArchive([finished](std::optional<FileURL>, std::exception_ptr failure) {
            finished(failure ? std::optional<std::string>(describeError(failure)) : std::nullopt);
        });
    } catch (...) {
        finished(describeError(std::current_exception()));
    }
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The keys are the property names QML reads, so renaming one here breaks its bindings without a
// compile error.
QVariantMap badgeMap(const RiskBadgeContent& badge) {
    return {{"title", qs(badge.title)},
            {"systemImage", qs(badge.systemImage)},
            {"tint", qs(badge.tint)},
            {"label", qs(badge.label)},
            {"opensBundleReview", badge.opensBundleReview},
            {"accessibilityLabel", qs(badge.accessibilityLabel)}};
}

QString roleName(TrashAlertButton::Role role) {
    switch (role) {
    case TrashAlertButton::Role::destructive: return QStringLiteral("destructive");
    case TrashAlertButton::Role::cancel: return QStringLiteral("cancel");
    // Plain leaves the switch and shares the final return, which also gives a value outside the
    // enum a usable name.
    case TrashAlertButton::Role::plain: break;
    }
    return QStringLiteral("plain");
}

} // namespace

// `refresher_` is built from `main_`, so `main_` must stay declared before it in the class. The
// list models are children of this object and Qt deletes them with it. `projection_` starts as the
// empty projection, not null, because the header texts and `inspectedGroupID` dereference it
// without a check.
ResultsCleanupController::ResultsCleanupController(QObject* parent)
    : QObject(parent),
      main_(QtMainExecutor::make(this)),
      refresher_(std::make_unique<ProjectionRefresher>(main_)),
      groups_(new ProjectionGroupListModel(this)),
      fileEntries_(new ProjectionFileEntryListModel(this)),
      folders_(new ProjectionFolderListModel(this)),
      bundles_(new ProjectionBundleListModel(this)),
      projection_(ProjectionListModel::emptyProjection()) {
    groups_->setObjectName(QStringLiteral("resultGroups"));
    fileEntries_->setObjectName(QStringLiteral("resultFileEntries"));
    folders_->setObjectName(QStringLiteral("resultFolders"));
    bundles_->setObjectName(QStringLiteral("resultBundles"));
    exporter_ = exportThroughModel;
    // A language change needs no new build: handing the same projection to the lists again renews
    // their row texts. The three signals then make bindings read the computed texts anew.
    connect(&LanguageWatcher::shared(), &LanguageWatcher::revisionChanged, this, [this] {
        storeProjection(projection_, false); // the rows' texts
        emit presentationChanged();
        emit confirmationChanged();
        emit textsChanged();
    });
}

ResultsCleanupController::~ResultsCleanupController() {
    // The refresher goes first, which drops the result of a running build; only then is the
    // executor detached from this object. The builds' delivery callback captures `this`, so
    // nothing may be delivered past this point.
    refresher_.reset();
    main_->detach();
}

void ResultsCleanupController::setModel(ScanViewModel* model) {
    if (model_ == model) return;
    // Removes every connection from the old model to this object, so its later signals no longer
    // reach this screen; connections to other receivers stay.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        const auto changed = [this] { emit presentationChanged(); };
        // Qt calls slots in the order they were connected, so the refresh runs before `changed`,
        // and bindings read after this signal already see the preparing flag set.
        connect(model_, &ScanViewModel::resultStateChanged, this, &ResultsCleanupController::refreshProjectionIfNeeded);
        connect(model_, &ScanViewModel::resultStateChanged, this, changed);
        connect(model_, &ScanViewModel::isPreparingResultViewsChanged, this, changed);
        connect(model_, &ScanViewModel::busyStateChanged, this, changed);
        connect(model_, &ScanViewModel::scanStateChanged, this, changed);
        connect(model_, &ScanViewModel::operationProgressChanged, this, changed);
        connect(model_, &ScanViewModel::selectedGroupChanged, this, changed);
        // `isSelected` is a function, not a property, so QML cannot tell when its answer changes.
        // Raising the revision that bindings pass along makes them call it again.
        connect(model_, &ScanViewModel::selectionChanged, this, [this] {
            ++selectionRevision_;
            emit presentationChanged();
        });
        connect(model_, &ScanViewModel::settingsListsChanged, this, changed);
        // A build works on its own snapshot and could finish after the model is gone; cancelling
        // keeps that late result from being stored.
        connect(model_, &ScanViewModel::destroyed, this, [this] { refresher_->cancel(); });
    }
    emit modelChanged();
    refreshProjectionIfNeeded();
    emit presentationChanged();
}

void ResultsCleanupController::setReportController(CleanupReportController* controller) {
    if (reportController_ == controller) return;
    if (reportController_) disconnect(reportController_, nullptr, this, nullptr);
    reportController_ = controller;
    if (reportController_) {
        // A confirmation prepared from the report is shown once the report's sheet has closed.
        connect(reportController_, &CleanupReportController::confirmationReady, this, [this] {
            // Taking the confirmation moves it over to this screen. If the report has none to
            // give, the pending one here stays as it is.
            if (auto confirmation = reportController_->takeConfirmation()) setPendingTrashConfirmation(std::move(confirmation));
        });
    }
    // The `reportController` property shares this notify signal with `model`, so bindings on
    // either are read again.
    emit modelChanged();
}

// ---- view state ------------------------------------------------------------------------------------

void ResultsCleanupController::setMode(int mode) {
    // The index into `allCases` is compared with the enum's own number from `mode()`, so the order
    // of `allCases` must match the enumerator values. Out-of-range numbers from QML, such as -1,
    // are dropped.
    if (mode < 0 || mode >= static_cast<int>(cleanup_result_mode::allCases.size()) || mode == this->mode()) return;
    mode_ = cleanup_result_mode::allCases[static_cast<std::size_t>(mode)];
    emit viewStateChanged(); // the projection holds every mode's data: no rebuild
}

void ResultsCleanupController::setSearchText(const QString& text) {
    if (text == searchText_) return;
    searchText_ = text;
    emit viewStateChanged();
    refreshProjectionIfNeeded();
}

void ResultsCleanupController::setSort(int sort) {
    // Follows the same index rule as `setMode`, but a new sort is part of the request key and so
    // needs a build.
    if (sort < 0 || sort >= static_cast<int>(cleanup_sort::allCases.size()) || sort == this->sort()) return;
    sort_ = cleanup_sort::allCases[static_cast<std::size_t>(sort)];
    emit viewStateChanged();
    refreshProjectionIfNeeded();
    emit presentationChanged();
}

void ResultsCleanupController::setShowsSelectedOnly(bool value) {
    if (value == showsSelectedOnly_) return;
    showsSelectedOnly_ = value;
    emit viewStateChanged();
    refreshProjectionIfNeeded();
}

// `flag` refers to the member itself, so the assignment changes this object's state. These flags
// are not in the request key and never start a build.
void ResultsCleanupController::setViewFlag(bool& flag, bool value) {
    if (value == flag) return;
    flag = value;
    emit viewStateChanged();
}

void ResultsCleanupController::setShowsInspector(bool value) { setViewFlag(showsInspector_, value); }
void ResultsCleanupController::setShowsBundleReview(bool value) { setViewFlag(showsBundleReview_, value); }
void ResultsCleanupController::setShowsSmartSelectHelp(bool value) { setViewFlag(showsSmartSelectHelp_, value); }
void ResultsCleanupController::setShowsProtectedFolders(bool value) { setViewFlag(showsProtectedFolders_, value); }

// ---- projection ------------------------------------------------------------------------------------

void ResultsCleanupController::refreshProjectionIfNeeded() {
    if (!model_) return;
    // The key holds all that decides whether a build is needed. Its query is trimmed, so going
    // from "abc" to "abc " changes the search field but gives an equal key and no second build.
    CleanupResultsProjectionRequestKey key{model_->cleanupResultsRevision(), text::trimmed(searchText_.toStdString()),
                                           sort_, showsSelectedOnly_};
    if (refresher_->requestedKey() == key) return;
    // The input is a snapshot the build thread can read while the model goes on changing. Query,
    // sort and filter come from the key, not the members, so the result matches the key it was
    // requested under.
    CleanupResultsProjectionInput input;
    input.groups = *model_->groups();
    input.folderCandidates = model_->folderCandidates();
    input.bundleSummaries = model_->bundleSummaries();
    input.selectedFolderPaths = model_->selectedFolderPaths();
    input.selectedAssetIDs = model_->selectedAssetIDs();
    input.affectedAssetIDs = model_->cleanupPlan().affectedAssetIDs;
    input.query = key.query;
    input.sort = key.sort;
    input.selectedOnly = key.selectedOnly;
    // The flag starts out true, and a newer request can replace one still running. The signal is
    // therefore sent only on the change from idle to preparing; the end is announced by
    // `storeProjection`.
    const bool wasPreparing = isPreparingProjection_;
    isPreparingProjection_ = true;
    refresher_->request(key, std::move(input), [this](std::shared_ptr<const CleanupResultsProjection> projection) {
        storeProjection(std::move(projection), true);
    });
    if (!wasPreparing) emit presentationChanged();
}

// All four lists receive the same shared projection in one go, so they never show different builds
// once this returns. With `built` false the preparing flag and the counter stay untouched, since a
// real build may still be running during a language change.
void ResultsCleanupController::storeProjection(std::shared_ptr<const CleanupResultsProjection> projection, bool built) {
    projection_ = projection;
    groups_->setProjection(projection);
    fileEntries_->setProjection(projection);
    folders_->setProjection(projection);
    bundles_->setProjection(std::move(projection));
    if (!built) return;
    isPreparingProjection_ = false;
    ++storedProjections_;
    emit presentationChanged();
}

qint64 ResultsCleanupController::projectionBuildCount() const { return refresher_->startedBuilds(); }

QObject* ResultsCleanupController::groupsModel() const { return groups_; }
QObject* ResultsCleanupController::fileEntriesModel() const { return fileEntries_; }
QObject* ResultsCleanupController::foldersModel() const { return folders_; }
QObject* ResultsCleanupController::bundlesModel() const { return bundles_; }

QString ResultsCleanupController::inspectedGroupID() const {
    if (!model_ || !model_->selectedGroupID()) return {};
    const std::string& id = *model_->selectedGroupID();
    // A selected group that the search or filter hides gives an empty ID, so the inspector does
    // not show a group missing from the lists.
    return projection_->visibleGroupIDs.contains(id) ? qs(id) : QString();
}

// ---- texts and rules -------------------------------------------------------------------------------

ResultsBusyState ResultsCleanupController::busyState() const {
    ResultsBusyState state;
    // This flag belongs to the controller and is set even without a model; the other four are the
    // model's and stay false when there is none.
    state.isPreparingProjection = isPreparingProjection_;
    if (model_) {
        state.isPreparingResultViews = model_->isPreparingResultViews();
        state.isPreparingTrashSelection = model_->isPreparingTrashSelection();
        state.isMovingToTrash = model_->isMovingToTrash();
        state.isScanArchiveOperationInProgress = model_->isScanArchiveOperationInProgress();
    }
    return state;
}

QString ResultsCleanupController::headerSummary() const { return qs(results_header::summary(*projection_)); }
QString ResultsCleanupController::widestHeaderSummary() const { return qs(results_header::widestSummary()); }

QString ResultsCleanupController::unconfirmedMatchesText() const {
    return model_ ? qs(results_header::unconfirmedArchiveMatches(model_->unconfirmedArchiveMatches())) : QString();
}

QString ResultsCleanupController::selectDuplicatesHelp() const {
    return model_ ? qs(model_->smartSelectionSummary()) : QString();
}

QStringList ResultsCleanupController::modeTitles() const {
    QStringList titles;
    for (const auto mode : cleanup_result_mode::allCases) titles.push_back(qs(cleanup_result_mode::title(mode)));
    return titles;
}

QVariantList ResultsCleanupController::sortEntries() const {
    QVariantList entries;
    for (const auto sort : cleanup_sort::allCases) {
        entries.push_back(QVariantMap{{"title", qs(cleanup_sort::title(sort))},
                                      {"systemImage", qs(std::string(cleanup_sort::systemImage(sort)))},
                                      {"help", qs(cleanup_sort::help(sort))}});
    }
    return entries;
}

void ResultsCleanupController::setAnalysisExporter(AnalysisExporter exporter) {
    // `canExportAnalysis` depends on the exporter, so setting or removing one must be announced.
    exporter_ = std::move(exporter);
    emit presentationChanged();
}

// The export is the model's archive export unless one was set (tests); none disables the item.
bool ResultsCleanupController::canExportAnalysis() const {
    return model_ && exporter_ && !model_->isScanArchiveOperationInProgress();
}

QString ResultsCleanupController::protectedFoldersItemTitle() const {
    const auto count = model_ ? static_cast<std::int64_t>(model_->protectedFolders().size()) : 0;
    return qs(results_header::protectedFoldersItemTitle(count));
}

bool ResultsCleanupController::showsBundleWarning() const {
    // The decision comes from the model's current plan, whereas `bundleWarningText` is made from
    // the stored projection.
    return model_ && model_->cleanupPlan().bundleAssetCount >= 1;
}

QString ResultsCleanupController::bundleWarningText() const { return qs(results_header::bundleWarning(*projection_)); }

QString ResultsCleanupController::scanWarningText() const { return model_ ? qs(model_->scanWarning()) : QString(); }

QVariantList ResultsCleanupController::overlays() const {
    QVariantList cards;
    for (const auto& card : busyState().overlays()) {
        cards.push_back(QVariantMap{{"title", qs(card.title)}, {"detail", qs(card.detail)}, {"blocksInput", card.blocksInput}});
    }
    return cards;
}

QVariantMap ResultsCleanupController::cleanupBar() const {
    const CleanupPlan empty;
    // Without a model the bar is made from an empty plan, so QML receives the same set of keys
    // either way.
    const auto bar = CleanupBarContent::make(model_ ? model_->cleanupPlan() : empty, busyState().cleanupBarIsBusy());
    QVariantList badges;
    for (const auto& badge : bar.badges) badges.push_back(badgeMap(badge));
    return {{"filesLine", qs(bar.filesLine)},
            {"detailLine", qs(bar.detailLine)},
            {"detailIsWarning", bar.detailIsWarning},
            {"badges", badges},
            {"canDeselectAll", bar.canDeselectAll},
            {"canMoveToFolder", bar.canMoveToFolder},
            {"canMoveToTrash", bar.canMoveToTrash},
            {"moveToTrashHelp", qs(bar.moveToTrashHelp)}};
}

QString ResultsCleanupController::alertTitle() const {
    // The optional is passed on as it is; title, message and buttons are also asked for while
    // nothing is pending.
    return qs(trash_confirmation_presentation::title(pendingTrashConfirmation_));
}

QString ResultsCleanupController::alertMessage() const {
    return qs(trash_confirmation_presentation::message(pendingTrashConfirmation_));
}

QVariantList ResultsCleanupController::alertButtons() const {
    QVariantList list;
    for (const auto& button : trash_confirmation_presentation::buttons(pendingTrashConfirmation_)) {
        list.push_back(QVariantMap{
            {"action", static_cast<int>(button.action)}, {"title", qs(button.title)}, {"role", roleName(button.role)}});
    }
    return list;
}

bool ResultsCleanupController::showsExportCard() const { return model_ && model_->isExportingScanArchive(); }

QVariantMap ResultsCleanupController::exportCard() const {
    // Without a model the progress is 0. The same value feeds the status, the percent text and the
    // bar, so they agree within one read.
    const double progress = model_ ? model_->scanArchiveExportProgress() : 0;
    const auto operation = ScanArchiveOperation::exportArchive;
    return {{"title", qs(scan_archive_progress::title(operation))},
            {"status", qs(scan_archive_progress::status(operation, progress))},
            {"accessibilityLabel", qs(scan_archive_progress::accessibilityLabel(operation))},
            {"percentText", qs(scan_archive_progress::percentText(progress))},
            {"progress", progress}};
}

// ---- actions ---------------------------------------------------------------------------------------

void ResultsCleanupController::smartSelectWithExplanation() {
    if (!model_) return;
    model_->smartSelect();
    // The explanation opens after the selection has been made, and only if the setting asks for
    // it.
    if (model_->settings().showSmartSelectReport) setShowsSmartSelectHelp(true);
}

void ResultsCleanupController::moveToTrashFromCleanupBar() {
    if (!model_) return;
    // Preparation may answer after this screen has been destroyed or has lost its model, so the
    // callback holds a weak pointer and checks both. An empty confirmation ends the move without
    // further steps.
    QPointer<ResultsCleanupController> self(this);
    model_->prepareSelectedTrash(false, [self](std::optional<TrashConfirmation> confirmation) {
        if (!self || !self->model_ || !confirmation) return;
        if (trash_confirmation_presentation::asksBeforeMoving(self->model_->settings().confirmBeforeTrash, *confirmation)) {
            self->setPendingTrashConfirmation(std::move(confirmation));
        } else {
            // With no question to ask, nothing becomes pending and the destination is fixed to the
            // Trash; `executePendingTrash` instead derives it from the confirmation.
            self->model_->moveSelectedToTrash(*confirmation, CleanupDestination::macOSTrash());
        }
    });
}

void ResultsCleanupController::moveToFolderFromCleanupBar() {
    if (!model_) return;
    QPointer<ResultsCleanupController> self(this);
    model_->prepareSelectedTrash(false, [self](std::optional<TrashConfirmation> confirmation) {
        if (!self || !self->model_ || !confirmation) return;
        // No alert is shown on this path; the confirmation goes straight to the model's folder
        // choice.
        self->model_->chooseCleanupFolder(*confirmation);
    });
}

void ResultsCleanupController::exportAnalysis() {
    if (!model_ || !exporter_) return;
    // Only the model is held, weakly: an error can still be reported there after this controller
    // is gone, and is dropped if the model is gone too.
    QPointer<ScanViewModel> model = model_;
    exporter_(*model_, [model](std::optional<std::string> error) {
        if (model && error) model->setErrorMessage(std::move(error));
    });
}

void ResultsCleanupController::clearCleanupSelection() {
    if (model_) model_->clearCleanupSelection();
}

void ResultsCleanupController::clearFilters() {
    // Each setter requests its own build. With both filters active two builds start, and the
    // first, still limited to the selection, is replaced by the second.
    setSearchText(QString());
    setShowsSelectedOnly(false);
}

void ResultsCleanupController::selectGroup(const QString& groupID) {
    if (!model_) return;
    const std::string id = groupID.toStdString();
    // The model wants the group itself, not its ID, so it is looked up here. An unknown ID changes
    // nothing and leaves the inspector as it was.
    for (const MatchGroup& group : *model_->groups()) {
        if (group.id != id) continue;
        model_->selectGroup(group, false);
        setShowsInspector(true);
        return;
    }
}

void ResultsCleanupController::toggleAsset(const QString& assetID) {
    if (!model_) return;
    const std::string id = assetID.toStdString();
    // Searches all assets, not only the visible ones, so an asset hidden by a filter can still be
    // toggled.
    for (const VideoAsset& asset : *model_->allAssets()) {
        if (asset.id == id) {
            model_->toggleAssetSelection(asset);
            return;
        }
    }
}

bool ResultsCleanupController::isSelected(const QString& assetID, int) const {
    return model_ && model_->isSelected(assetID);
}

// Every change of the pending confirmation goes through here, so the alert's properties are always
// announced together.
void ResultsCleanupController::setPendingTrashConfirmation(std::optional<TrashConfirmation> confirmation) {
    pendingTrashConfirmation_ = std::move(confirmation);
    emit confirmationChanged();
}

void ResultsCleanupController::triggerAlertButton(int action) {
    using Action = TrashAlertButton::Action;
    // A second trigger after the confirmation was used finds nothing pending and does nothing.
    if (!pendingTrashConfirmation_ || !model_) return;
    switch (static_cast<Action>(action)) {
    case Action::reviewSelectedFiles:
        // The review gets its own copy, because `alertClosed` below drops the pending one while
        // the review stays open.
        trashSelectionReview_ = pendingTrashConfirmation_;
        emit confirmationChanged();
        break;
    case Action::reviewVideos: setShowsBundleReview(true); break;
    case Action::move: executePendingTrash(); break;
    case Action::chooseFolder: {
        // Copied before clearing, which would otherwise destroy the value the model still needs.
        const TrashConfirmation confirmation = *pendingTrashConfirmation_;
        setPendingTrashConfirmation(std::nullopt);
        model_->chooseCleanupFolder(confirmation);
        break;
    }
    case Action::cancel: break;
    }
    // Drops the confirmation for the actions that left it pending, including cancel and any number
    // that matches no action. After a move or folder choice it is already empty and this call does
    // nothing.
    alertClosed();
}

void ResultsCleanupController::alertClosed() {
    // The check keeps a repeated call, such as a dismissal following a button, from sending
    // another signal.
    if (pendingTrashConfirmation_) setPendingTrashConfirmation(std::nullopt);
}

void ResultsCleanupController::executePendingTrash() {
    if (!pendingTrashConfirmation_ || !model_) return;
    const TrashConfirmation confirmation = *pendingTrashConfirmation_;
    // Cleared before the move starts, so a call arriving during it cannot run the same
    // confirmation twice.
    setPendingTrashConfirmation(std::nullopt);
    model_->moveSelectedToTrash(confirmation, trash_confirmation_presentation::destination(confirmation));
}

void ResultsCleanupController::closeTrashSelectionReview() {
    if (!trashSelectionReview_) return;
    trashSelectionReview_.reset();
    emit confirmationChanged();
}

} // namespace veradon
