#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "app/cleanup/CleanupResultMode.hpp"
#include "app/cleanup/CleanupResultsProjection.hpp"
#include "app/cleanup/CleanupSort.hpp"
#include "app/presenters/results/CleanupReportController.hpp"
#include "app/presenters/results/ResultsBusyState.hpp"
#include "app/session/ScanViewModel.hpp"
#include "app/session/cleanup/TrashConfirmation.hpp"

namespace veradon {

class ProjectionBundleListModel;
class ProjectionFileEntryListModel;
class ProjectionFolderListModel;
class ProjectionGroupListModel;
class ProjectionRefresher;
class QtMainExecutor;

// The results and cleanup screen of a main window without its drawing: the view state (mode,
// search, sort, filters, open sheets, the pending move), the projection the lists show (built off
// the main thread for the newest request key only) with its list models, and every text, enable
// rule and hand-over of the header, the cleanup bar, the move confirmation, the cleanup report and
// the archive progress card. The QML screen binds to it and forwards input to its invokables.
//
// Threading: main thread only; projection builds run on their own threads (ProjectionRefresher).
class ResultsCleanupController : public QObject {
    Q_OBJECT
    Q_PROPERTY(veradon::ScanViewModel* model READ model WRITE setModel NOTIFY modelChanged)
    // view state
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY viewStateChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY viewStateChanged)
    Q_PROPERTY(int sort READ sort WRITE setSort NOTIFY viewStateChanged)
    Q_PROPERTY(bool showsSelectedOnly READ showsSelectedOnly WRITE setShowsSelectedOnly NOTIFY viewStateChanged)
    Q_PROPERTY(bool showsInspector READ showsInspector WRITE setShowsInspector NOTIFY viewStateChanged)
    Q_PROPERTY(bool showsBundleReview READ showsBundleReview WRITE setShowsBundleReview NOTIFY viewStateChanged)
    Q_PROPERTY(bool showsSmartSelectHelp READ showsSmartSelectHelp WRITE setShowsSmartSelectHelp NOTIFY viewStateChanged)
    Q_PROPERTY(bool showsProtectedFolders READ showsProtectedFolders WRITE setShowsProtectedFolders NOTIFY viewStateChanged)
    Q_PROPERTY(bool isPreparingProjection READ isPreparingProjection NOTIFY presentationChanged)
    // the lists
    Q_PROPERTY(QObject* groups READ groupsModel CONSTANT)
    // The file list: each shown group's header followed by its listed copies.
    Q_PROPERTY(QObject* fileEntries READ fileEntriesModel CONSTANT)
    Q_PROPERTY(QObject* folders READ foldersModel CONSTANT)
    Q_PROPERTY(QObject* bundles READ bundlesModel CONSTANT)
    Q_PROPERTY(QString inspectedGroupID READ inspectedGroupID NOTIFY presentationChanged)
    // Changes with the model's selection: bindings on `isSelected` pass it along.
    Q_PROPERTY(int selectionRevision READ selectionRevision NOTIFY presentationChanged)
    Q_PROPERTY(bool offersClearFilters READ offersClearFilters NOTIFY viewStateChanged)
    // header and controls
    Q_PROPERTY(QString headerSummary READ headerSummary NOTIFY presentationChanged)
    Q_PROPERTY(QString widestHeaderSummary READ widestHeaderSummary NOTIFY textsChanged)
    // A loaded archive's matches left out of these results until a scan here confirms them; empty
    // when none.
    Q_PROPERTY(QString unconfirmedMatchesText READ unconfirmedMatchesText NOTIFY presentationChanged)
    Q_PROPERTY(bool canSelectDuplicates READ canSelectDuplicates NOTIFY presentationChanged)
    Q_PROPERTY(QString selectDuplicatesHelp READ selectDuplicatesHelp NOTIFY presentationChanged)
    Q_PROPERTY(QStringList modeTitles READ modeTitles NOTIFY textsChanged)
    Q_PROPERTY(QVariantList sortEntries READ sortEntries NOTIFY textsChanged)
    Q_PROPERTY(bool canExportAnalysis READ canExportAnalysis NOTIFY presentationChanged)
    Q_PROPERTY(QString protectedFoldersItemTitle READ protectedFoldersItemTitle NOTIFY presentationChanged)
    Q_PROPERTY(bool showsBundleWarning READ showsBundleWarning NOTIFY presentationChanged)
    Q_PROPERTY(QString bundleWarningText READ bundleWarningText NOTIFY presentationChanged)
    // What the scan of these results left out (ScanViewModel::scanWarning); empty when nothing.
    Q_PROPERTY(QString scanWarningText READ scanWarningText NOTIFY presentationChanged)
    // busy state
    Q_PROPERTY(bool screenEnabled READ screenEnabled NOTIFY presentationChanged)
    Q_PROPERTY(QVariantList overlays READ overlays NOTIFY presentationChanged)
    // cleanup bar
    Q_PROPERTY(QVariantMap cleanupBar READ cleanupBar NOTIFY presentationChanged)
    // move confirmation
    Q_PROPERTY(bool hasPendingConfirmation READ hasPendingConfirmation NOTIFY confirmationChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY confirmationChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY confirmationChanged)
    Q_PROPERTY(QVariantList alertButtons READ alertButtons NOTIFY confirmationChanged)
    Q_PROPERTY(bool hasTrashSelectionReview READ hasTrashSelectionReview NOTIFY confirmationChanged)
    // The window's cleanup report, which hands a confirmation prepared from it to this screen.
    Q_PROPERTY(veradon::CleanupReportController* reportController READ reportController WRITE setReportController
                   NOTIFY modelChanged)
    // scan-archive export card
    Q_PROPERTY(bool showsExportCard READ showsExportCard NOTIFY presentationChanged)
    Q_PROPERTY(QVariantMap exportCard READ exportCard NOTIFY presentationChanged)
    // for tests: builds started, projections stored
    Q_PROPERTY(qint64 projectionBuildCount READ projectionBuildCount NOTIFY presentationChanged)
    Q_PROPERTY(qint64 storedProjectionCount READ storedProjectionCount NOTIFY presentationChanged)

public:
    // Answers an export request: nothing on success or cancel, else the error's description.
    using ExportFinished = std::function<void(std::optional<std::string> error)>;
    using AnalysisExporter = std::function<void(ScanViewModel&, ExportFinished)>;

    explicit ResultsCleanupController(QObject* parent = nullptr);
    ~ResultsCleanupController() override;

    ScanViewModel* model() const { return model_; }
    void setModel(ScanViewModel* model);
    // The export behind "Export Analysis" (the model's archive export).
    void setAnalysisExporter(AnalysisExporter exporter);
    CleanupReportController* reportController() const { return reportController_; }
    void setReportController(CleanupReportController* controller);

    int mode() const { return static_cast<int>(mode_); }
    void setMode(int mode);
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    int sort() const { return static_cast<int>(sort_); }
    void setSort(int sort);
    bool showsSelectedOnly() const { return showsSelectedOnly_; }
    void setShowsSelectedOnly(bool value);
    bool showsInspector() const { return showsInspector_; }
    void setShowsInspector(bool value);
    bool showsBundleReview() const { return showsBundleReview_; }
    void setShowsBundleReview(bool value);
    bool showsSmartSelectHelp() const { return showsSmartSelectHelp_; }
    void setShowsSmartSelectHelp(bool value);
    bool showsProtectedFolders() const { return showsProtectedFolders_; }
    void setShowsProtectedFolders(bool value);
    bool isPreparingProjection() const { return isPreparingProjection_; }

    const CleanupResultsProjection& projection() const { return *projection_; }
    QObject* groupsModel() const;
    QObject* fileEntriesModel() const;
    QObject* foldersModel() const;
    QObject* bundlesModel() const;
    ProjectionGroupListModel& groupList() const { return *groups_; }
    const std::optional<TrashConfirmation>& pendingTrashConfirmation() const { return pendingTrashConfirmation_; }
    const std::optional<TrashConfirmation>& trashSelectionReview() const { return trashSelectionReview_; }
    ResultsBusyState busyState() const;

    QString inspectedGroupID() const;
    int selectionRevision() const { return selectionRevision_; }
    bool offersClearFilters() const { return !searchText_.isEmpty() || showsSelectedOnly_; }
    QString headerSummary() const;
    QString widestHeaderSummary() const;
    QString unconfirmedMatchesText() const;
    bool canSelectDuplicates() const { return busyState().canSelectDuplicates(); }
    QString selectDuplicatesHelp() const;
    QStringList modeTitles() const;
    QVariantList sortEntries() const;
    bool canExportAnalysis() const;
    QString protectedFoldersItemTitle() const;
    bool showsBundleWarning() const;
    QString bundleWarningText() const;
    QString scanWarningText() const;
    bool screenEnabled() const { return !busyState().isCleanupOperationInProgress(); }
    QVariantList overlays() const;
    QVariantMap cleanupBar() const;
    bool hasPendingConfirmation() const { return pendingTrashConfirmation_.has_value(); }
    QString alertTitle() const;
    QString alertMessage() const;
    QVariantList alertButtons() const;
    bool hasTrashSelectionReview() const { return trashSelectionReview_.has_value(); }
    bool showsExportCard() const;
    QVariantMap exportCard() const;
    qint64 projectionBuildCount() const;
    qint64 storedProjectionCount() const { return storedProjections_; }

    // ---- actions ----
    Q_INVOKABLE void smartSelectWithExplanation();
    Q_INVOKABLE void moveToTrashFromCleanupBar();
    Q_INVOKABLE void moveToFolderFromCleanupBar();
    Q_INVOKABLE void exportAnalysis();
    Q_INVOKABLE void clearCleanupSelection();
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void selectGroup(const QString& groupID);
    Q_INVOKABLE void toggleAsset(const QString& assetID);
    // `selectionRevision` only makes a binding follow the selection.
    Q_INVOKABLE bool isSelected(const QString& assetID, int selectionRevision = 0) const;
    // The alert's button of that action (TrashAlertButton::Action); it runs while the confirmation
    // is still pending, then the confirmation is dropped.
    Q_INVOKABLE void triggerAlertButton(int action);
    // The alert went away (a button or a dismissal): nothing is pending any more.
    Q_INVOKABLE void alertClosed();
    Q_INVOKABLE void executePendingTrash();
    Q_INVOKABLE void closeTrashSelectionReview();

signals:
    void modelChanged();
    void viewStateChanged();
    void presentationChanged();
    void confirmationChanged();
    // The language changed: the fixed lists (mode titles, sort entries) read anew.
    void textsChanged();

private:
    void setViewFlag(bool& flag, bool value);
    void refreshProjectionIfNeeded();
    // `built`: a new build (not the same projection again for new texts).
    void storeProjection(std::shared_ptr<const CleanupResultsProjection> projection, bool built);
    void setPendingTrashConfirmation(std::optional<TrashConfirmation> confirmation);

    QPointer<ScanViewModel> model_;
    std::shared_ptr<QtMainExecutor> main_;
    std::unique_ptr<ProjectionRefresher> refresher_;
    ProjectionGroupListModel* groups_;
    ProjectionFileEntryListModel* fileEntries_;
    ProjectionFolderListModel* folders_;
    ProjectionBundleListModel* bundles_;
    AnalysisExporter exporter_;
    QPointer<CleanupReportController> reportController_;

    CleanupResultMode mode_ = CleanupResultMode::files;
    QString searchText_;
    CleanupSort sort_ = CleanupSort::folder;
    bool showsSelectedOnly_ = false;
    std::optional<TrashConfirmation> pendingTrashConfirmation_;
    std::optional<TrashConfirmation> trashSelectionReview_;
    bool showsInspector_ = true;
    bool showsBundleReview_ = false;
    bool showsSmartSelectHelp_ = false;
    bool showsProtectedFolders_ = false;
    std::shared_ptr<const CleanupResultsProjection> projection_;
    bool isPreparingProjection_ = true;
    std::int64_t storedProjections_ = 0;
    int selectionRevision_ = 0;
};

} // namespace veradon
