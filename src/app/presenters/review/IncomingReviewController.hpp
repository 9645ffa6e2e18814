#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "app/presenters/review/FolderComparisonController.hpp"
#include "app/presenters/review/IncomingReviewSelection.hpp"
#include "app/presenters/review/IncomingTrashAction.hpp"
#include "app/session/scan/CoalescingWorker.hpp"
#include "app/session/ScanViewModel.hpp"
#include "core/incoming/IncomingDirectoryGroup.hpp"

namespace veradon {

class QtMainExecutor;

// The "Added Files Review" window's state over the application-wide model: the search text, the
// chosen folder and event (identifiers only, repaired when the model's events change), the Trash
// action awaiting confirmation, the running folder comparison and the comparison sheet. Everything
// the window shows is computed here from the model's incoming events; every action calls one model
// operation. A comparison that returns after the window is gone is dropped.
//
// The model hands over its events already grouped by folder (grouped on its refresher's worker), and
// the window shows those very groups while no search text is typed. With a search text, the groups a
// refresh brings are filtered on a worker of this controller, one filtering at a time (a newer one
// replaces one not started), and only the result is applied here; until then the window shows what
// it showed. Typing filters at once, as the typed text is shown.
class IncomingReviewController : public QObject {
    Q_OBJECT
    Q_PROPERTY(veradon::ScanViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QVariantList directoryRows READ directoryRows NOTIFY contentChanged)
    Q_PROPERTY(QString selectedDirectoryID READ selectedDirectoryID NOTIFY contentChanged)
    Q_PROPERTY(QString eventSectionTitle READ eventSectionTitle NOTIFY contentChanged)
    Q_PROPERTY(QVariantList eventRows READ eventRows NOTIFY contentChanged)
    Q_PROPERTY(QString selectedEventID READ selectedEventID NOTIFY contentChanged)
    Q_PROPERTY(bool hasSelectedEvent READ hasSelectedEvent NOTIFY contentChanged)
    Q_PROPERTY(QVariantMap detail READ detail NOTIFY contentChanged)
    Q_PROPERTY(bool canTrashDirectory READ canTrashDirectory NOTIFY contentChanged)
    Q_PROPERTY(bool hasPendingTrash READ hasPendingTrash NOTIFY pendingTrashChanged)
    Q_PROPERTY(QString pendingTrashTitle READ pendingTrashTitle NOTIFY pendingTrashChanged)
    Q_PROPERTY(QString pendingTrashMessage READ pendingTrashMessage NOTIFY pendingTrashChanged)
    Q_PROPERTY(bool isComparingFolders READ isComparingFolders NOTIFY comparingChanged)
    Q_PROPERTY(veradon::FolderComparisonController* comparison READ comparison NOTIFY comparisonChanged)
    // The error alert's buttons: "Copy Path" (action 1, role "copy") when the error offers a path,
    // then "OK" (action 0).
    Q_PROPERTY(QVariantList errorAlertButtons READ errorAlertButtons NOTIFY errorAlertChanged)

public:
    explicit IncomingReviewController(QObject* parent = nullptr);
    ~IncomingReviewController() override;

    ScanViewModel* viewModel() const { return model_; }
    void setViewModel(ScanViewModel* model);
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);

    // {id, name, detail} per shown folder.
    QVariantList directoryRows() const;
    // Empty when no shown folder has the stored identifier.
    QString selectedDirectoryID() const;
    QString eventSectionTitle() const;
    // {id, name, detail, unread, recommendsTrashingNewFile} per event of the shown folder.
    QVariantList eventRows() const;
    QString selectedEventID() const;
    bool hasSelectedEvent() const;
    // The detail column of the shown event (see the implementation for its keys).
    QVariantMap detail() const;
    bool canTrashDirectory() const;
    bool hasPendingTrash() const { return pendingTrash_.has_value(); }
    QString pendingTrashTitle() const;
    QString pendingTrashMessage() const;
    bool isComparingFolders() const { return isComparingFolders_; }
    FolderComparisonController* comparison() const { return comparison_; }

    const std::vector<IncomingDirectoryGroup>& shownGroups() const { return *groups_; }
    // Whether groups a refresh brought are still being filtered for the search text.
    bool isFiltering() const { return filtering_; }
    const IncomingReviewSelection& selection() const { return selection_; }
    const std::optional<IncomingTrashAction>& pendingTrash() const { return pendingTrash_; }

    // The window came on screen, or "Refresh": the model re-reads the incoming state, then the
    // selection is repaired.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void chooseDirectory(const QString& id);
    Q_INVOKABLE void chooseEvent(const QString& id);
    // The confirmations of the three Trash actions.
    Q_INVOKABLE void requestTrashDirectory();
    Q_INVOKABLE void requestTrashRecommended();
    // One file of the shown event (its new file or a matched one), or the new file of a listed event.
    Q_INVOKABLE void requestTrashAsset(const QString& assetID);
    Q_INVOKABLE void requestTrashNewFile(const QString& eventID);
    Q_INVOKABLE void confirmTrash();
    Q_INVOKABLE void cancelTrash();
    Q_INVOKABLE void revealAsset(const QString& assetID);
    Q_INVOKABLE void revealNewFile(const QString& eventID);
    Q_INVOKABLE void focusSelectedEvent();
    // The queue card's button, decided at the press from the model's monitor state.
    Q_INVOKABLE void toggleMonitor();
    // Compares the shown event's new file's folder with the folder of its matched file.
    Q_INVOKABLE void compareFolders(const QString& matchedAssetID);
    Q_INVOKABLE void closeComparison();
    // Presents the sheet for a finished comparison (what a successful `compareFolders` does).
    void presentComparison(FolderComparisonContext context);
    Q_INVOKABLE void dismissError();
    QVariantList errorAlertButtons() const;
    // Closes the account of a recovered folder merge.
    Q_INVOKABLE void dismissMergeRecoveryMessage();

signals:
    void viewModelChanged();
    void searchTextChanged();
    void contentChanged();
    void pendingTrashChanged();
    void comparingChanged();
    void comparisonChanged();
    void errorAlertChanged();

private:
    using Groups = std::shared_ptr<const std::vector<IncomingDirectoryGroup>>;
    // The model's current groups, filtered for the search text on this thread.
    void rebuild();
    void onIncomingStateChanged();
    void applyFiltered(std::uint64_t generation, Groups filtered);
    // Shows `groups`; what was shown is let go of off this thread.
    void show(Groups groups);
    const IncomingDuplicateEvent* shownEvent() const;
    const IncomingDuplicateEvent* eventNamed(const std::string& id) const;
    std::optional<VideoAsset> assetOfShownEvent(const std::string& id) const;
    void setPendingTrash(std::optional<IncomingTrashAction> action);
    void runTrashAction(const IncomingTrashAction& action);

    QPointer<ScanViewModel> model_;
    QString searchText_;
    std::uint64_t eventsRevision_ = 0; // the model's, when the selection last followed its events
    Groups source_;                    // the model's groups that `groups_` was made from
    Groups groups_;                    // filtered; never null
    bool filtering_ = false;
    bool repairAfterFiltering_ = false;
    std::uint64_t filterGeneration_ = 0; // a filtered result of another generation is dropped
    std::shared_ptr<QtMainExecutor> main_;
    CoalescingWorker filterWorker_;
    IncomingReviewSelection selection_;
    std::optional<IncomingTrashAction> pendingTrash_;
    bool isComparingFolders_ = false;
    QPointer<FolderComparisonController> comparison_;
};

} // namespace veradon
