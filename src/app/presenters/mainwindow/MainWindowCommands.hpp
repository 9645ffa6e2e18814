#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string_view>

#include <QObject>
#include <QPointer>
#include <QString>

#include "core/archive/ScanArchiveImportSummary.hpp"

namespace veradon {

class ScanViewModel;
class SoftwareUpdateManager;

// The menu bar's rules and actions: which item is enabled, the scan item's title, and what each item
// does. Most items act on the focused main window's model (none while no main window has the focus:
// those items are then disabled and do nothing); the monitor items act on the application's model.
// The window items ("Added Files Review", help, About, settings, new window, quit) go to the window
// side through `Windows`. The views ask `isEnabled(item, revision)`; `revision` rises on every change
// of the models that can change an answer. The settings window's "Check for Updates…" button is the
// "checkForUpdates" item of commands without a focused model.
//
// Threading: main thread only.
class MainWindowCommands : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString scanCommandTitle READ scanCommandTitleText NOTIFY revisionChanged)
    Q_PROPERTY(QString updateCommandTitle READ updateCommandTitleText NOTIFY revisionChanged)
public:
    // The window side of the menus.
    struct Windows {
        // "help-guide", "incoming-duplicates", "software-update"
        std::function<void(const QString& identifier)> openWindow;
        std::function<void()> openSettings;
        std::function<void()> newMainWindow;
        std::function<void()> showAbout;
        std::function<void()> quit;
    };
    // Imports a scan archive into the model (asking for the file) and reports the outcome on the main
    // thread: a summary, nothing (the user cancelled) or the failure.
    using ArchiveImportDone = std::function<void(std::optional<ScanArchiveImportSummary>, std::exception_ptr)>;
    using ArchiveImporter = std::function<void(ScanViewModel&, ArchiveImportDone)>;

    // The item names the views pass (one per menu item; the File and Scan menus share theirs).
    static constexpr std::string_view kItems[] = {
        "about",        "checkForUpdates", "newAnalysis",   "loadScan",       "chooseFolder",
        "toggleScan",   "stopScan",        "moveToFolder",  "selectSafeDuplicates", "clearCleanupSelection",
        "leaveUnchanged", "addedFilesReview", "pauseMonitor", "resumeMonitor", "help",
        "settings",     "newWindow",       "quit"};

    MainWindowCommands(ScanViewModel& runtimeModel, Windows windows, QObject* parent = nullptr);

    ScanViewModel* focusedModel() const { return focused_.data(); }
    void setFocusedModel(ScanViewModel* model);
    void setUpdateManager(SoftwareUpdateManager* manager);
    // "Load Scan..." imports through the model's `importScanArchive` unless another importer is set.
    void setArchiveImporter(ArchiveImporter importer) { importArchive_ = std::move(importer); }

    int revision() const { return revision_; }
    // "Start Scan", "Resume Scan" or "Pause Scan", looked up.
    std::string scanCommandTitle() const;
    // "Check for Updates…", or "Update ready – installs when you quit" while a release waits for
    // the quit (the item then opens the update dialog, which offers Install and Relaunch).
    std::string updateCommandTitle() const;
    // False for an unknown item.
    Q_INVOKABLE bool isEnabled(const QString& item, int revision = 0) const;
    // Runs the item's action when it is enabled; otherwise nothing.
    Q_INVOKABLE void trigger(const QString& item);

    // "Load Scan...": imports an archive into the focused model; a summary that imported nothing or a
    // failure becomes the model's error text.
    void loadScanArchive();
    static void applyArchiveImportOutcome(ScanViewModel& model, const std::optional<ScanArchiveImportSummary>& summary,
                                          std::exception_ptr failure);

signals:
    void revisionChanged();

private:
    void bump();
    void follow(ScanViewModel* model);
    QString scanCommandTitleText() const { return QString::fromStdString(scanCommandTitle()); }
    QString updateCommandTitleText() const { return QString::fromStdString(updateCommandTitle()); }

    ScanViewModel& runtime_;
    Windows windows_;
    QPointer<ScanViewModel> focused_;
    QPointer<SoftwareUpdateManager> updates_;
    QMetaObject::Connection focusedConnections_[8];
    ArchiveImporter importArchive_;
    int revision_ = 0;
};

} // namespace veradon
