#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "app/presenters/settings/SettingsConfirmation.hpp"
#include "app/presenters/settings/SettingsNotice.hpp"
#include "app/presenters/settings/SettingsValues.hpp"
#include "app/session/ScanViewModel.hpp"

namespace veradon {

// The settings window without its drawing: the eighteen settings of the shared defaults suite with
// their derived values, the scan-settings signature that brings the model in line after a change,
// the reset confirmations and their notices, the monitor consent, the archive actions, and every
// text, list and enable rule of the five panes. The QML window binds to it and forwards input.
//
// The store actions (clearing the cache, forgetting the folders, the two resets) are disabled while
// any model of the process scans or prepares or moves a cleanup (the model refuses them then too).
// The archive actions work on `archiveModel`, so an export holds the result a window shows and an
// import shows in that window.
//
// A change of the signature (any setting but the language) calls the model's reloadPreferences()
// once. A change of the monitor switch alone does not: the model switches the agent and reloads on
// its own once the agent has started or stopped, and an earlier reload would take the agent's
// login item away while it is still stopping.
//
// Threading: main thread only.
class SettingsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(veradon::ScanViewModel* model READ model WRITE setModel NOTIFY modelChanged)
    // The model the archive actions work on (the main window the user worked in last); without
    // one, `model`.
    Q_PROPERTY(veradon::ScanViewModel* archiveModel READ archiveModel WRITE setArchiveModel NOTIFY modelChanged)
    // settings
    Q_PROPERTY(QVariantMap values READ values NOTIFY valuesChanged)
    Q_PROPERTY(QString scanSettingsSignature READ scanSettingsSignature NOTIFY valuesChanged)
    Q_PROPERTY(bool isIncomingMonitorEnabled READ isIncomingMonitorEnabled NOTIFY valuesChanged)
    Q_PROPERTY(QVariantList languageOptions READ languageOptions NOTIFY valuesChanged)
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY valuesChanged)
    Q_PROPERTY(QString languageHelp READ languageHelp NOTIFY valuesChanged)
    Q_PROPERTY(QVariantList precisionOptions READ precisionOptions NOTIFY valuesChanged)
    Q_PROPERTY(int precisionIndex READ precisionIndex NOTIFY valuesChanged)
    Q_PROPERTY(QString precisionHelp READ precisionHelp NOTIFY valuesChanged)
    Q_PROPERTY(QVariantList keeperOptions READ keeperOptions NOTIFY valuesChanged)
    Q_PROPERTY(int keeperIndex READ keeperIndex NOTIFY valuesChanged)
    Q_PROPERTY(QString keeperHelp READ keeperHelp NOTIFY valuesChanged)
    Q_PROPERTY(bool showsPreferredFolders READ showsPreferredFolders NOTIFY valuesChanged)
    Q_PROPERTY(QString monitorActionTitle READ monitorActionTitle NOTIFY valuesChanged)
    // the model's state
    Q_PROPERTY(QVariantList libraryRoots READ libraryRoots NOTIFY stateChanged)
    Q_PROPERTY(QVariantList preferredKeeperFolders READ preferredKeeperFolders NOTIFY stateChanged)
    Q_PROPERTY(QVariantList protectedFolders READ protectedFolders NOTIFY stateChanged)
    Q_PROPERTY(QString incomingQueueSummary READ incomingQueueSummary NOTIFY stateChanged)
    Q_PROPERTY(QString monitorStatusDescription READ monitorStatusDescription NOTIFY stateChanged)
    Q_PROPERTY(QString loginItemLine READ loginItemLine NOTIFY stateChanged)
    Q_PROPERTY(QString cacheDisplayPath READ cacheDisplayPath NOTIFY stateChanged)
    Q_PROPERTY(int authorizedFolderCount READ authorizedFolderCount NOTIFY stateChanged)
    Q_PROPERTY(bool canClearCache READ canClearCache NOTIFY stateChanged)
    Q_PROPERTY(bool canForgetFolders READ canClearCache NOTIFY stateChanged)
    Q_PROPERTY(bool canResetDecisions READ canClearCache NOTIFY stateChanged)
    Q_PROPERTY(bool canUseArchive READ canUseArchive NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap archiveCard READ archiveCard NOTIFY stateChanged)
    // alerts and the notice
    Q_PROPERTY(QVariantMap confirmationAlert READ confirmationAlert NOTIFY alertsChanged)
    Q_PROPERTY(bool isConfirmingIncomingMonitor READ isConfirmingIncomingMonitor NOTIFY alertsChanged)
    Q_PROPERTY(QVariantMap consentAlert READ consentAlert NOTIFY alertsChanged)
    Q_PROPERTY(QVariantMap notice READ noticeMap NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeID READ noticeID NOTIFY noticeChanged)

public:
    explicit SettingsController(QObject* parent = nullptr);

    ScanViewModel* model() const { return model_; }
    // Reads the settings; the signature seen now is the one later changes are compared with.
    void setModel(ScanViewModel* model);
    ScanViewModel* archiveModel() const { return archiveModel_ ? archiveModel_.data() : model_.data(); }
    void setArchiveModel(ScanViewModel* model);

    QVariantMap values() const;
    QString scanSettingsSignature() const;
    bool isIncomingMonitorEnabled() const { return values_.isIncomingMonitorEnabled(); }
    const SettingsValues& settings() const { return values_; }
    QVariantList languageOptions() const;
    int languageIndex() const;
    QString languageHelp() const;
    QVariantList precisionOptions() const;
    int precisionIndex() const;
    QString precisionHelp() const;
    QVariantList keeperOptions() const;
    int keeperIndex() const;
    QString keeperHelp() const;
    bool showsPreferredFolders() const;
    QString monitorActionTitle() const;

    QVariantList libraryRoots() const;
    QVariantList preferredKeeperFolders() const;
    QVariantList protectedFolders() const;
    QString incomingQueueSummary() const;
    QString monitorStatusDescription() const;
    QString loginItemLine() const;
    QString cacheDisplayPath() const;
    int authorizedFolderCount() const;
    bool canClearCache() const;
    bool canUseArchive() const;
    QVariantMap archiveCard() const;

    QVariantMap confirmationAlert() const;
    bool isConfirmingIncomingMonitor() const { return isConfirmingIncomingMonitor_; }
    QVariantMap consentAlert() const;
    const std::optional<SettingsNotice>& notice() const { return notice_; }
    QVariantMap noticeMap() const;
    QString noticeID() const;
    const std::optional<SettingsConfirmation>& confirmation() const { return confirmation_; }

    // Stores a setting by its view name ("scanHiddenFiles", "resultPrecisionRaw"). A setting that
    // could not be saved keeps its stored value, and the notice says why.
    Q_INVOKABLE void setFlag(const QString& name, bool value);
    Q_INVOKABLE void setText(const QString& name, const QString& value);
    // Re-reads the suite; a changed signature reloads the model's preferences.
    Q_INVOKABLE void refresh();

    // The reset alerts: asks by id ("clear-cache", ...), then the alert's button.
    Q_INVOKABLE void requestConfirmation(const QString& id);
    Q_INVOKABLE void confirmationTriggered(int action);
    void perform(SettingsConfirmation confirmation);

    // The "Turn On"/"Turn Off" action, and the consent alert's button.
    Q_INVOKABLE void toggleIncomingMonitor();
    Q_INVOKABLE void consentTriggered(int action);

    Q_INVOKABLE void dismissNotice();
    Q_INVOKABLE void exportScanArchive();
    Q_INVOKABLE void importScanArchive();
    // The import card's Cancel.
    Q_INVOKABLE void cancelArchiveImport();

    Q_INVOKABLE void setRootMonitoring(const QString& rootID, bool enabled);
    Q_INVOKABLE void setRootComparison(const QString& rootID, bool enabled);
    Q_INVOKABLE void setRootAutomatic(const QString& rootID);
    Q_INVOKABLE void addPreferredKeeperFolder();
    Q_INVOKABLE void removePreferredKeeperFolder(const QString& path);
    // One place up or down: the list view's move of offset i to max(i - 1, 0) or to i + 2.
    Q_INVOKABLE void movePreferredKeeperFolderUp(int index);
    Q_INVOKABLE void movePreferredKeeperFolderDown(int index);
    Q_INVOKABLE void addProtectedFolder();
    Q_INVOKABLE void removeProtectedFolder(const QString& path);
    Q_INVOKABLE void revealCache();

    // The Software Updates section's subtitle: how updates arrive, or, for a build without an update
    // feed (SoftwareUpdateManager::updatesItself false, or no manager), that it does not update itself.
    Q_INVOKABLE QString updatesSubtitle(bool updatesItself) const;
    // "Last checked: <date>" in the medium date and short time styles; empty without a date.
    Q_INVOKABLE QString lastCheckedText(const QDateTime& date) const;
    // The update help line: waiting to install wins over ready to install on quit; else empty.
    Q_INVOKABLE QString updateStatusHelp(bool isWaitingToInstall, bool isReadyToInstallOnQuit) const;
    // "Install and Relaunch" is offered while a release waits for the quit, and can be pressed unless
    // an installation already waits for work to finish.
    Q_INVOKABLE bool offersInstallAndRelaunch(bool isReadyToInstallOnQuit) const { return isReadyToInstallOnQuit; }
    Q_INVOKABLE bool canInstallAndRelaunch(bool isWaitingToInstall, bool isReadyToInstallOnQuit) const {
        return isReadyToInstallOnQuit && !isWaitingToInstall;
    }
    // The default button title of an action row: "Reset" for a destructive one, else "Run".
    Q_INVOKABLE QString defaultActionTitle(bool destructive) const;

signals:
    void modelChanged();
    void valuesChanged();
    void stateChanged();
    void alertsChanged();
    void noticeChanged();
    // After every reloadPreferences() this controller asked for.
    void preferencesReloaded();

private:
    void modelStateChanged();
    // A file the desktop could not show (the cache's "Show in Finder"): the banner says so with its
    // path, which this window's model shows nowhere else.
    void takeUnshownPath();
    // After a write: one that failed says "Setting Not Saved" and shows the stored value again.
    // Returns `written`.
    bool stored(bool written);
    void setNotice(std::optional<SettingsNotice> notice);
    QVariantList folderRows(const std::vector<std::string>& folders, bool ordered) const;
    std::vector<AppLanguage> menuLanguages() const;

    QPointer<ScanViewModel> model_;
    QPointer<ScanViewModel> archiveModel_;
    SettingsValues values_;
    std::string signature_;
    std::optional<SettingsConfirmation> confirmation_;
    bool isConfirmingIncomingMonitor_ = false;
    std::optional<SettingsNotice> notice_;
};

} // namespace veradon
