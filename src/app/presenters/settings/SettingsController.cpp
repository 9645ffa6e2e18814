/*
 * Keeps a copy of the stored settings and turns it, together with the model's state, into the
 * strings, lists and maps the settings window shows. A changed setting is written to the store
 * first; stored then calls refresh, which re-reads the store, announces the change and, when the
 * scan signature differs, has the model reload its preferences. Signals from the model pass
 * through the same refresh. A reset or the monitor's consent waits in a member until an alert
 * button comes back as an action number. Results are reported through the single notice_, which a
 * newer one replaces.
 */
#include "app/presenters/settings/SettingsController.hpp"

#include <algorithm>
#include <set>

#include "app/presenters/results/ScanArchiveProgressContent.hpp"
#include "app/session/ApplicationNotificationCenter.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {
namespace {

// The size is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// For English texts that serve as look-up keys. Paths, names and texts already composed go through
// qs alone.
QString looked(std::string_view english) { return qs(L10n::tr(english)); }

// The options of a picker: each case's stored value and looked-up title, in the given order.
template <typename Cases, typename Raw>
QVariantList optionsOf(const Cases& cases, Raw raw) {
    QVariantList options;
    // The value is what gets stored and the title is what gets shown. titleKey is chosen by
    // overload from the type of the case, so one template serves languages, precisions and keeper
    // strategies.
    for (const auto value : cases) options.append(QVariantMap{{"value", qs(raw(value))}, {"title", looked(titleKey(value))}});
    return options;
}

// The position of the stored text within cases, counted from 0, or -1 when no case has it. It fits
// the picker only if the same cases in the same order were given to optionsOf.
template <typename Cases, typename Raw>
int indexOf(const Cases& cases, Raw raw, const std::string& stored) {
    int index = 0;
    for (const auto value : cases) {
        if (raw(value) == stored) return index;
        ++index;
    }
    return -1;
}

std::string lastComponent(const std::string& path) { return FileURL::fromPath(path, true).lastPathComponent(); }

} // namespace

SettingsController::SettingsController(QObject* parent) : QObject(parent) {
    // Values and signature are taken from the same reading, so the first refresh reports only what
    // changed after construction.
    values_ = SettingsValues::read(SharedAppContainer::userDefaults());
    signature_ = values_.scanSettingsSignature();
    // Any window's scan or cleanup changes what the store actions allow.
    connect(&ApplicationNotificationCenter::shared(), &ApplicationNotificationCenter::sessionActivityChanged, this,
            &SettingsController::stateChanged);
}

void SettingsController::setArchiveModel(ScanViewModel* model) {
    if (archiveModel_ == model) return;
    // This call drops every connection from that object to this one. When both members hold the
    // same model, it would also cut the connections setModel made, hence the second condition.
    if (archiveModel_ && archiveModel_ != model_) disconnect(archiveModel_, nullptr, this, nullptr);
    archiveModel_ = model;
    // A model that is also model_ already reaches stateChanged through modelStateChanged;
    // connecting it here as well would emit the signal twice per change.
    if (archiveModel_ && archiveModel_ != model_) {
        for (const auto signal : {&ScanViewModel::busyStateChanged, &ScanViewModel::scanStateChanged,
                                  &ScanViewModel::operationProgressChanged}) {
            connect(archiveModel_, signal, this, &SettingsController::stateChanged);
        }
    }
    emit modelChanged();
    emit stateChanged();
}

void SettingsController::setModel(ScanViewModel* model) {
    // Setting the same model again must not connect it a second time or move the signature that
    // later changes are measured against.
    if (model_ == model) return;
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        for (const auto signal : {&ScanViewModel::incomingStateChanged, &ScanViewModel::libraryRootsChanged,
                                  &ScanViewModel::foldersChanged, &ScanViewModel::settingsListsChanged,
                                  &ScanViewModel::busyStateChanged, &ScanViewModel::scanStateChanged,
                                  &ScanViewModel::operationProgressChanged, &ScanViewModel::loginItemStatusChanged}) {
            // These signals share one slot, which re-reads the store before telling the window, so
            // a setting written by the model itself is noticed too.
            connect(model_, signal, this, &SettingsController::modelStateChanged);
        }
        connect(model_, &ScanViewModel::errorChanged, this, &SettingsController::takeUnshownPath);
    }
    // Opening the window calls nothing on the model: the current signature is the starting point.
    values_ = SettingsValues::read(SharedAppContainer::userDefaults());
    signature_ = values_.scanSettingsSignature();
    emit modelChanged();
    emit valuesChanged();
    emit stateChanged();
}

void SettingsController::takeUnshownPath() {
    // Only an error that carries a path is taken over; one without a path stays on the model.
    if (!model_ || !model_->errorMessage() || !model_->errorPath()) return;
    setNotice(SettingsNotice::make("Could Not Complete Action", *model_->errorMessage() + "\n" + *model_->errorPath(),
                                   SettingsNotice::Kind::failure));
    // Comes last because the notice's text is read from the model's error.
    model_->dismissError();
}

void SettingsController::modelStateChanged() {
    // The refresh runs first, so whoever reads the properties on stateChanged gets the current
    // values_.
    refresh();
    emit stateChanged();
}

// Brings values_ in line with the store and reloads the model's preferences only when a setting
// that counts for the scan signature has changed. It may be called at any time, since an unchanged
// store ends it at once.
void SettingsController::refresh() {
    SettingsValues current = SettingsValues::read(SharedAppContainer::userDefaults());
    if (current == values_) return;
    // Must be computed before the move below, which overwrites the old values it compares with.
    const auto changed = current.changedSignatureFields(values_);
    values_ = std::move(current);
    emit valuesChanged();
    const std::string signature = values_.scanSettingsSignature();
    // A change outside the signature is shown by the window but costs the model no reload.
    if (signature == signature_) return;
    // Recorded before the reload: if the model signals during reloadPreferences, the nested
    // refresh finds nothing new and stops instead of reloading again.
    signature_ = signature;
    // The monitor switch alone is the model's own write: it reloads once the agent has switched.
    const bool onlyMonitorSwitch = changed.size() == 1 && changed.front() == "incomingMonitorEnabled";
    // The new signature is already recorded, so a later refresh will not reload for this change.
    // The switch changed together with another signature field gives a size of 2 and does reload.
    if (onlyMonitorSwitch || !model_) return;
    model_->reloadPreferences();
    emit preferencesReloaded();
}

// ---- settings ---------------------------------------------------------------------------------

QVariantMap SettingsController::values() const {
    // Keyed by field name, with flags as booleans and all other fields as text.
    QVariantMap map;
    for (const auto& field : SettingsValues::fields()) {
        if (field.kind == SettingsValues::Kind::flag) {
            map.insert(qs(field.name), values_.flag(field.name));
        } else {
            map.insert(qs(field.name), qs(values_.text(field.name)));
        }
    }
    return map;
}

QString SettingsController::scanSettingsSignature() const { return qs(signature_); }

void SettingsController::setFlag(const QString& name, bool value) {
    stored(SettingsValues::write(SharedAppContainer::userDefaults(), name.toStdString(), value));
}

void SettingsController::setText(const QString& name, const QString& value) {
    stored(SettingsValues::write(SharedAppContainer::userDefaults(), name.toStdString(), value.toStdString()));
}

// The common end of the writes made here and of the monitor switch: it reports a failed write,
// brings values_ up to date in either case and hands the result back, so that a caller with a
// second step can stop.
bool SettingsController::stored(bool written) {
    if (!written) {
        const DefaultsSuite& suite = SharedAppContainer::userDefaults();
        setNotice(SettingsNotice::notSaved(suite.file(), suite.lastWriteError()));
        // The control the user changed shows the stored value again.
        emit valuesChanged();
    }
    // Needed after a failure too, since the store may hold something other than values_.
    refresh();
    return written;
}

// The languages the menu offers (those whose tables are complete), and the stored choice when it is
// another, so that the menu shows what is in force.
std::vector<AppLanguage> SettingsController::menuLanguages() const {
    std::vector<AppLanguage> languages;
    // The list follows the order of allAppLanguages, so a stored language that is not offered
    // appears at its usual place and not at the end.
    for (const auto language : allAppLanguages()) {
        if (isOffered(language) || language == values_.currentLanguage()) languages.push_back(language);
    }
    return languages;
}

QVariantList SettingsController::languageOptions() const {
    return optionsOf(menuLanguages(), [](AppLanguage language) { return rawValue(language); });
}
int SettingsController::languageIndex() const {
    // Looks for the stored text itself, not for currentLanguage(), and in the same list as
    // languageOptions. A text that names no listed language gives -1, which is no position in the
    // menu.
    return indexOf(menuLanguages(), [](AppLanguage language) { return rawValue(language); }, values_.text("languageRaw"));
}
QString SettingsController::languageHelp() const { return looked(detailKey(values_.currentLanguage())); }

QVariantList SettingsController::precisionOptions() const {
    return optionsOf(kAllResultPrecisions, [](ResultPrecision value) { return rawValue(value); });
}
int SettingsController::precisionIndex() const {
    return indexOf(kAllResultPrecisions, [](ResultPrecision value) { return rawValue(value); },
                   values_.text("resultPrecisionRaw"));
}
QString SettingsController::precisionHelp() const { return looked(detailKey(values_.currentPrecision())); }

QVariantList SettingsController::keeperOptions() const {
    return optionsOf(kAllKeeperStrategies, [](KeeperStrategy value) { return rawValue(value); });
}
int SettingsController::keeperIndex() const {
    return indexOf(kAllKeeperStrategies, [](KeeperStrategy value) { return rawValue(value); },
                   values_.text("keeperStrategyRaw"));
}
QString SettingsController::keeperHelp() const { return looked(detailKey(values_.currentKeeperStrategy())); }

bool SettingsController::showsPreferredFolders() const {
    return values_.currentKeeperStrategy() == KeeperStrategy::preferredFolders;
}

QString SettingsController::monitorActionTitle() const {
    // The title names what a press would do, so it is the opposite of the present state.
    return looked(values_.isIncomingMonitorEnabled() ? "Turn Off" : "Turn On");
}

// ---- the model's state ------------------------------------------------------------------------

QVariantList SettingsController::libraryRoots() const {
    QVariantList rows;
    if (!model_) return rows;
    for (const LibraryRoot& root : model_->libraryRoots()) {
        // The flags are given twice, as booleans and as looked-up words, so the view needs no
        // translation of its own.
        rows.append(QVariantMap{{"id", qs(root.id)},
                                {"displayName", qs(root.displayName)},
                                {"path", qs(root.path)},
                                {"automatic", root.monitoringChoice == LibraryMonitoringChoice::automatic},
                                {"monitorEnabled", root.monitorEnabled},
                                {"comparisonEnabled", root.comparisonEnabled},
                                {"monitorValue", looked(root.monitorEnabled ? "Enabled" : "Disabled")},
                                {"comparisonValue", looked(root.comparisonEnabled ? "Enabled" : "Disabled")}});
    }
    return rows;
}

// Builds one row per folder, with its move and remove texts. When ordered, the first row cannot go
// up and the last cannot go down: of 3 folders, row 0 only moves down, row 1 both ways and row 2
// only up. A single folder can do neither, and without ordered no row can move.
QVariantList SettingsController::folderRows(const std::vector<std::string>& folders, bool ordered) const {
    QVariantList rows;
    const int count = static_cast<int>(folders.size());
    for (int i = 0; i < count; ++i) {
        const std::string& path = folders[static_cast<std::size_t>(i)];
        const std::string name = lastComponent(path);
        rows.append(QVariantMap{{"path", qs(path)},
                                {"name", qs(name)},
                                {"canMoveUp", ordered && i > 0},
                                {"canMoveDown", ordered && i + 1 < count},
                                {"upHelp", qs(L10n::format("Move %@ up", {name}))},
                                {"downHelp", qs(L10n::format("Move %@ down", {name}))},
                                {"removeHelp", qs(L10n::format("Remove %@", {name}))}});
    }
    return rows;
}

QVariantList SettingsController::preferredKeeperFolders() const {
    // Only the preferred folders have an order the user can change, which is why ordered is true
    // here and false for the protected ones.
    return model_ ? folderRows(model_->preferredKeeperFolders(), true) : QVariantList{};
}
QVariantList SettingsController::protectedFolders() const {
    return model_ ? folderRows(model_->protectedFolders(), false) : QVariantList{};
}

QString SettingsController::incomingQueueSummary() const {
    return model_ ? qs(model_->incomingQueueSummary()) : QString();
}
QString SettingsController::monitorStatusDescription() const {
    return model_ ? qs(model_->monitorStatusDescription()) : QString();
}
QString SettingsController::loginItemLine() const {
    return model_ ? qs(L10n::format("Login item: %@", {model_->loginItemStatusDescription()})) : QString();
}
QString SettingsController::cacheDisplayPath() const {
    return model_ ? qs(containerPaths::abbreviatingHome(model_->cacheDatabasePath())) : QString();
}
int SettingsController::authorizedFolderCount() const {
    return model_ ? static_cast<int>(model_->authorizedFolders().size()) : 0;
}
bool SettingsController::canClearCache() const {
    // Asks the gate shared by the application and not model_, so work on the stored data started
    // from another window also holds this back.
    return model_ && UpdateInstallationGate::shared().storedDataWork() == UpdateActivitySource::StoredDataWork::none;
}
bool SettingsController::canUseArchive() const {
    const ScanViewModel* archive = archiveModel();
    return archive && !archive->isScanning() && !archive->isScanArchiveOperationInProgress();
}

QVariantMap SettingsController::archiveCard() const {
    const ScanViewModel* archive = archiveModel();
    if (!archive) return {};
    // The import is tested first: its card wins should both flags ever be set.
    std::optional<std::pair<ScanArchiveOperation, double>> shown;
    if (archive->isImportingScanArchive()) {
        shown = {ScanArchiveOperation::importArchive, archive->scanArchiveImportProgress()};
    } else if (archive->isExportingScanArchive()) {
        shown = {ScanArchiveOperation::exportArchive, archive->scanArchiveExportProgress()};
    }
    // An empty map tells the view that neither an import nor an export is running.
    if (!shown) return {};
    const auto [operation, progress] = *shown;
    return {{"title", qs(scan_archive_progress::title(operation))},
            {"status", qs(scan_archive_progress::status(operation, progress))},
            {"progress", progress},
            {"accessibilityLabel", qs(scan_archive_progress::accessibilityLabel(operation))},
            {"percentText", qs(scan_archive_progress::percentText(progress))},
            {"cancellable", scan_archive_progress::offersCancel(operation)}};
}

// ---- resets -----------------------------------------------------------------------------------

namespace {
// The action numbers that the alerts below put on their buttons and the view hands back. Both
// handlers act on kConfirmAction alone, so any other number counts as a cancel.
constexpr int kCancelAction = 0;
constexpr int kConfirmAction = 1;
} // namespace

QVariantMap SettingsController::confirmationAlert() const {
    if (!confirmation_) return {};
    const SettingsConfirmationTexts& texts = textsOf(*confirmation_);
    return {{"id", qs(texts.id)},
            {"title", looked(texts.title)},
            {"message", looked(texts.message)},
            {"buttons", QVariantList{QVariantMap{{"action", kConfirmAction}, {"title", looked(texts.actionTitle)},
                                                 {"role", QStringLiteral("destructive")}},
                                     QVariantMap{{"action", kCancelAction}, {"title", looked("Cancel")},
                                                 {"role", QStringLiteral("cancel")}}}}};
}

void SettingsController::requestConfirmation(const QString& id) {
    const auto confirmation = parseSettingsConfirmation(id.toStdString());
    // An unknown id is ignored and leaves a confirmation that is already waiting untouched.
    if (!confirmation) return;
    confirmation_ = confirmation;
    emit alertsChanged();
}

void SettingsController::confirmationTriggered(int action) {
    // Copied, then cleared, so the alert is gone before the reset starts and a second press finds
    // nothing to confirm.
    const auto confirmation = confirmation_;
    confirmation_.reset();
    emit alertsChanged();
    if (confirmation && action == kConfirmAction) perform(*confirmation);
}

// Carries out a confirmed reset and posts its notice. Clearing the cache reports through a
// callback; the other resets are done when their call returns, so their success is announced
// directly below the switch. A call that throws skips that line and becomes a failure notice.
void SettingsController::perform(SettingsConfirmation confirmation) {
    if (!model_) return;
    try {
        switch (confirmation) {
        case SettingsConfirmation::clearCache: {
            // The callback may run after this controller has been destroyed; the QPointer is null
            // by then and the result is dropped.
            QPointer<SettingsController> self(this);
            model_->clearFingerprintCache([self, confirmation](std::optional<std::string> error) {
                if (!self) return;
                if (error) {
                    self->setNotice(SettingsNotice::make("Could Not Complete Action", *error,
                                                         SettingsNotice::Kind::failure));
                } else {
                    self->setNotice(SettingsNotice::resetDone(confirmation));
                }
            });
            // Returns instead of breaking, because the success notice after the switch would
            // otherwise appear before the cache is cleared.
            return;
        }
        case SettingsConfirmation::resetIgnored: model_->resetIgnoredMatches(); break;
        case SettingsConfirmation::resetProtected: model_->resetProtectedFolders(); break;
        case SettingsConfirmation::forgetFolders: model_->forgetAuthorizedFolders(); break;
        }
        setNotice(SettingsNotice::resetDone(confirmation));
    } catch (...) {
        setNotice(SettingsNotice::failure(std::current_exception()));
    }
}

// ---- the monitor switch and its consent --------------------------------------------------------

void SettingsController::toggleIncomingMonitor() {
    if (!model_) return;
    // The step is worked out from the settings as last read. The two direct steps pass the model's
    // result to stored, so a failed switch gives the same notice as a failed write. Asking for
    // consent only raises the alert; consentTriggered carries on from there.
    switch (values_.monitorSwitchStep()) {
    case SettingsValues::MonitorSwitchStep::turnOff: stored(model_->setIncomingMonitorEnabled(false)); return;
    case SettingsValues::MonitorSwitchStep::turnOn: stored(model_->setIncomingMonitorEnabled(true)); return;
    case SettingsValues::MonitorSwitchStep::askConsent:
        isConfirmingIncomingMonitor_ = true;
        emit alertsChanged();
        return;
    }
}

QVariantMap SettingsController::consentAlert() const {
    return {{"title", looked("Enable Incoming Monitor?")},
            {"message", looked("Veradon will watch the folders you select, process new videos in the background, and add "
                           "itself to Login Items. macOS may ask you to approve it in System Settings.")},
            {"buttons", QVariantList{QVariantMap{{"action", kCancelAction}, {"title", looked("Cancel")},
                                                 {"role", QStringLiteral("cancel")}},
                                     QVariantMap{{"action", kConfirmAction}, {"title", looked("Enable Monitor")},
                                                 {"role", QStringLiteral("plain")}}}}};
}

void SettingsController::consentTriggered(int action) {
    // Lowered for every answer, so the alert closes on a cancel as well.
    isConfirmingIncomingMonitor_ = false;
    emit alertsChanged();
    if (action != kConfirmAction || !model_) return;
    // The consent is written before the monitor is switched on. If this write fails, stored has
    // already posted the notice and the monitor stays as it was.
    const bool consented = stored(SettingsValues::write(SharedAppContainer::userDefaults(), "incomingMonitorConsentRaw",
                                                        std::string(rawValue(IncomingMonitorConsent::granted))));
    if (consented) stored(model_->setIncomingMonitorEnabled(true));
}

// ---- the notice and the archive actions --------------------------------------------------------

void SettingsController::setNotice(std::optional<SettingsNotice> notice) {
    // There is one notice at a time: a new one replaces the last, and nullopt removes it.
    notice_ = std::move(notice);
    emit noticeChanged();
}

QVariantMap SettingsController::noticeMap() const {
    // The title is a key and is looked up here, while the message arrives as finished text that
    // may hold a path or an error, so it is passed on as it is.
    if (!notice_) return {};
    return {{"id", qs(notice_->id)},
            {"title", looked(notice_->titleKey)},
            {"message", qs(notice_->message)},
            {"systemImage", qs(notice_->systemImage())},
            {"tint", qs(notice_->tint())},
            {"dismissTitle", looked("Dismiss")}};
}

QString SettingsController::noticeID() const { return notice_ ? qs(notice_->id) : QString(); }

void SettingsController::dismissNotice() { setNotice(std::nullopt); }

void SettingsController::exportScanArchive() {
    ScanViewModel* archive = archiveModel();
    if (!archive) return;
    // The controller may be gone before the export ends, so the callback holds a guarded pointer
    // and not this.
    QPointer<SettingsController> self(this);
    try {
        archive->exportScanArchive([self](std::optional<FileURL> written, std::exception_ptr failure) {
            if (!self) return;
            // When exported returns no notice for the outcome, the one already shown stays in
            // place.
            if (auto notice = SettingsNotice::exported(written, failure)) self->setNotice(std::move(notice));
        });
    } catch (...) {
        // Catches only what is thrown while starting the export; later failures arrive in the
        // callback as failure.
        setNotice(SettingsNotice::failure(std::current_exception()));
    }
}

void SettingsController::cancelArchiveImport() {
    if (ScanViewModel* archive = archiveModel()) archive->cancelScanArchiveImport();
}

void SettingsController::importScanArchive() {
    ScanViewModel* archive = archiveModel();
    if (!archive) return;
    QPointer<SettingsController> self(this);
    try {
        archive->importScanArchive(
            [self](std::optional<ScanArchiveImportSummary> summary, std::exception_ptr failure) {
                // As with the export, a result that arrives after the controller is gone is
                // dropped.
                if (!self) return;
                if (auto notice = SettingsNotice::imported(summary, failure)) self->setNotice(std::move(notice));
            });
    } catch (...) {
        setNotice(SettingsNotice::failure(std::current_exception()));
    }
}

// ---- folder rules -----------------------------------------------------------------------------

void SettingsController::setRootMonitoring(const QString& rootID, bool enabled) {
    if (model_) model_->setLibraryRootMonitoring(enabled, rootID.toStdString());
}
void SettingsController::setRootComparison(const QString& rootID, bool enabled) {
    if (model_) model_->setLibraryRootComparison(enabled, rootID.toStdString());
}
void SettingsController::setRootAutomatic(const QString& rootID) {
    if (model_) model_->setLibraryRootAutomatic(rootID.toStdString());
}
void SettingsController::addPreferredKeeperFolder() {
    if (model_) model_->choosePreferredKeeperFolder();
}
void SettingsController::removePreferredKeeperFolder(const QString& path) {
    if (model_) model_->removePreferredKeeperFolder(path.toStdString());
}
void SettingsController::movePreferredKeeperFolderUp(int index) {
    // A negative index is refused before the cast, which would turn it into a huge unsigned
    // offset.
    if (!model_ || index < 0) return;
    const auto offset = static_cast<std::size_t>(index);
    // Row 2 passes a destination of 1. Row 0 is handled apart because 0 - 1 wraps around in an
    // unsigned type.
    model_->movePreferredKeeperFolder({offset}, offset == 0 ? 0 : offset - 1);
}
void SettingsController::movePreferredKeeperFolderDown(int index) {
    if (!model_ || index < 0) return;
    const auto offset = static_cast<std::size_t>(index);
    // The destination is a gap in the list as it stands before the move: row 1 passes 3, the gap
    // after row 2. Passing 2 would name the gap right behind row 1 itself, where nothing would
    // change.
    model_->movePreferredKeeperFolder({offset}, offset + 2);
}
void SettingsController::addProtectedFolder() {
    if (model_) model_->chooseProtectedFolder();
}
void SettingsController::removeProtectedFolder(const QString& path) {
    if (model_) model_->unprotectFolder(path.toStdString());
}
void SettingsController::revealCache() {
    if (model_) model_->revealCacheInFinder();
}

QString SettingsController::lastCheckedText(const QDateTime& date) const {
    // An invalid date, such as one never set, gives an empty text instead of a label with no date.
    if (!date.isValid()) return {};
    // Dividing by 1000.0 keeps the fraction: 1500 ms becomes 1.5 s.
    const Date when = Date::fromSecondsSince1970(static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0);
    return looked("Last checked") + QStringLiteral(": ") + qs(AppFormatters::dateTime(when));
}

QString SettingsController::updatesSubtitle(bool updatesItself) const {
    if (updatesItself) return looked("Updates are downloaded automatically and installed when you quit Veradon.");
    return looked("This build of Veradon does not update itself. It is updated the way it was installed, for example by "
                  "your system's package manager.");
}

QString SettingsController::updateStatusHelp(bool isWaitingToInstall, bool isReadyToInstallOnQuit) const {
    // Tested first, so when both flags are set the text speaks of the work still to finish. With
    // neither set there is no help text.
    if (isWaitingToInstall) return looked("The update will install after active scans and file operations finish.");
    if (isReadyToInstallOnQuit) return looked("Update ready – installs when you quit");
    return {};
}

QString SettingsController::defaultActionTitle(bool destructive) const { return looked(destructive ? "Reset" : "Run"); }

} // namespace veradon
