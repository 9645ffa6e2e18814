#pragma once

#include <optional>
#include <set>
#include <string>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include "app/presenters/mainwindow/ContentViewRules.hpp"
#include "app/presenters/mainwindow/ScanDashboardContent.hpp"
#include "app/session/ScanViewModel.hpp"

namespace veradon {

// The main window's content without its drawing: which screen and overlay show, the sidebar's
// folders and results line, the toolbar's items and enable rules, the dashboard's and empty
// screens' texts, the drop target, the sidebar's collapse once per set of results, the restore of
// the last analysis when the content is shown, and the "Scan issue" and resume alerts. Every
// action calls one operation of the window's model; everything shown follows the model's state.
//
// Threading: main thread only.
class ContentViewController : public QObject {
    Q_OBJECT
    Q_PROPERTY(veradon::ScanViewModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool restoresLastAnalysis READ restoresLastAnalysis WRITE setRestoresLastAnalysis NOTIFY modelChanged)
    Q_PROPERTY(bool isDropTargeted READ isDropTargeted WRITE setDropTargeted NOTIFY stateChanged)
    Q_PROPERTY(bool sidebarShown READ sidebarShown WRITE setSidebarShown NOTIFY stateChanged)
    Q_PROPERTY(bool didCollapseSidebarForResults READ didCollapseSidebarForResults NOTIFY stateChanged)
    // screens
    Q_PROPERTY(QString detailScreen READ detailScreen NOTIFY stateChanged)
    Q_PROPERTY(QString overlay READ overlay NOTIFY stateChanged)
    Q_PROPERTY(bool hasResults READ hasResults NOTIFY stateChanged)
    // sidebar
    Q_PROPERTY(QVariantList folders READ folders NOTIFY foldersChanged)
    Q_PROPERTY(QString resultsLine READ resultsLine NOTIFY stateChanged)
    // toolbar
    Q_PROPERTY(bool showsNewAnalysis READ showsNewAnalysis NOTIFY stateChanged)
    Q_PROPERTY(bool canStartNewAnalysis READ canStartNewAnalysis NOTIFY stateChanged)
    Q_PROPERTY(bool canChooseFolder READ canChooseFolder NOTIFY stateChanged)
    Q_PROPERTY(bool canToggleScan READ canToggleScan NOTIFY stateChanged)
    Q_PROPERTY(bool showsStop READ showsStop NOTIFY stateChanged)
    Q_PROPERTY(QString scanButtonTitle READ scanButtonTitle NOTIFY stateChanged)
    Q_PROPERTY(QString scanButtonSystemImage READ scanButtonSystemImage NOTIFY stateChanged)
    Q_PROPERTY(QString scanButtonHelp READ scanButtonHelp NOTIFY stateChanged)
    // screens' content
    Q_PROPERTY(QVariantMap dashboard READ dashboard NOTIFY stateChanged)
    Q_PROPERTY(QVariantList noResultsMetrics READ noResultsMetrics NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap noResultsTexts READ noResultsTexts NOTIFY stateChanged)
    Q_PROPERTY(bool hasFolders READ hasFolders NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap archiveProgress READ archiveProgress NOTIFY stateChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)
    // The alert: the "Scan issue" alert first, then the resume prompt. The one on screen keeps its
    // content until it closes; the other waits.
    Q_PROPERTY(bool alertPending READ alertPending NOTIFY stateChanged)
    Q_PROPERTY(bool alertStillWanted READ alertStillWanted NOTIFY stateChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY stateChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY stateChanged)
    // A path the alert offers to select and copy (empty: none).
    Q_PROPERTY(QString alertDetail READ alertDetail NOTIFY stateChanged)
    Q_PROPERTY(QVariantList alertButtons READ alertButtons NOTIFY stateChanged)

public:
    explicit ContentViewController(QObject* parent = nullptr);

    ScanViewModel* model() const { return model_; }
    void setModel(ScanViewModel* model);
    bool restoresLastAnalysis() const { return restoresLastAnalysis_; }
    void setRestoresLastAnalysis(bool value);
    bool isDropTargeted() const { return isDropTargeted_; }
    void setDropTargeted(bool value);
    bool sidebarShown() const { return collapse_.visibility() == SidebarCollapse::Visibility::automatic; }
    void setSidebarShown(bool shown);
    bool didCollapseSidebarForResults() const { return collapse_.didCollapseForResults(); }

    ContentViewState state() const;
    QString detailScreen() const;
    QString overlay() const;
    bool hasResults() const { return state().groupCount > 0; }
    QVariantList folders() const;
    QString resultsLine() const;
    bool showsNewAnalysis() const { return content_view::showsNewAnalysis(state()); }
    bool canStartNewAnalysis() const { return content_view::canStartNewAnalysis(state()); }
    bool canChooseFolder() const { return content_view::canChooseFolder(state()); }
    bool canToggleScan() const { return content_view::canToggleScan(state()); }
    bool showsStop() const { return content_view::showsStop(state()); }
    QString scanButtonTitle() const;
    QString scanButtonSystemImage() const;
    QString scanButtonHelp() const;
    QVariantMap dashboard() const;
    // The dashboard's content as the view reads it.
    static QVariantMap dashboardOf(const ScanDashboardContent& content);
    QVariantList noResultsMetrics() const;
    QVariantMap noResultsTexts() const;
    bool hasFolders() const { return state().hasFolders; }
    QVariantMap archiveProgress() const;
    // The desktop's reduce-motion preference (or its test override) for the animated views.
    bool reduceMotion() const;
    bool showsErrorAlert() const;
    bool showsResumeAlert() const { return content_view::showsResumeAlert(state()); }
    bool alertPending() const { return pendingAlert() != AlertKind::none; }
    bool alertStillWanted() const;
    QString alertTitle() const;
    QString alertMessage() const;
    QString alertDetail() const;
    QVariantList alertButtons() const;

    // The content is shown: the sidebar follows the results once, and the restore starts when asked.
    Q_INVOKABLE void contentShown();
    Q_INVOKABLE void newAnalysis();
    Q_INVOKABLE void chooseFolder();
    Q_INVOKABLE void toggleScan();
    Q_INVOKABLE void stopScan();
    // The import card's Cancel.
    Q_INVOKABLE void cancelArchiveImport();
    Q_INVOKABLE void removeFolder(int index);
    // Hands the local folders among the URLs to the model; false (refused) when there are none.
    Q_INVOKABLE bool dropUrls(const QList<QUrl>& urls);
    // The pending alert is now on screen.
    Q_INVOKABLE void alertShown();
    // An alert button (its action number) runs its operation, then the alert's dismissal.
    Q_INVOKABLE void alertTriggered(int action);
    // The alert on screen closed in any way: it is dismissed.
    Q_INVOKABLE void alertClosed();

signals:
    void modelChanged();
    void stateChanged();
    // The folder list changed (its rows are made anew only then).
    void foldersChanged();
    // A folder joined the list (chosen in a panel, dropped, or added through another window); the
    // window's next step, Start Scan, can take the focus.
    void folderAdded();

private:
    enum class AlertKind { none, error, mergeRecovery, resume };
    void modelStateChanged();
    void modelFoldersChanged();
    AlertKind pendingAlert() const;
    AlertKind presentedAlert() const { return shownAlert_ != AlertKind::none ? shownAlert_ : pendingAlert(); }
    void dismiss(AlertKind kind);

    QPointer<ScanViewModel> model_;
    QMetaObject::Connection connections_[10];
    bool restoresLastAnalysis_ = false;
    bool isDropTargeted_ = false;
    bool isShown_ = false;
    bool lastGroupsAreEmpty_ = true;
    bool cleanupEmptiedResults_ = false;
    SidebarCollapse collapse_;
    // The dashboard's content, built once per change (its bindings read it many times).
    mutable std::optional<QVariantMap> dashboard_;
    AlertKind shownAlert_ = AlertKind::none;
    // The ids of the model's folders when the list last changed.
    std::set<std::string> folderIDs_;
};

} // namespace veradon
