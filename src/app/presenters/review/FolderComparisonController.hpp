#pragma once

#include <functional>
#include <optional>
#include <set>
#include <stop_token>

#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/presenters/review/FolderComparisonContext.hpp"
#include "app/fileops/comparison/FolderComparisonResult.hpp"
#include "app/fileops/comparison/FolderComparisonSide.hpp"
#include "app/fileops/comparison/FolderDifferenceStatus.hpp"
#include "app/fileops/merge/FolderMergeResult.hpp"
#include "app/fileops/merge/MergeProgress.hpp"

namespace veradon {

// The folder comparison sheet's state for one presentation: the shown statuses, the merge waiting
// for confirmation, the running merge and its result, the whole-folder Trash confirmation. It acts
// only through the operations its creator gives it. A merge outlives a closed sheet in the model,
// but its result comes back only to a sheet that still exists.
class FolderComparisonController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString verdictTitle READ verdictTitle CONSTANT)
    Q_PROPERTY(QString verdictDetail READ verdictDetail CONSTANT)
    Q_PROPERTY(bool differs READ differs CONSTANT)
    Q_PROPERTY(int differentCount READ differentCount CONSTANT)
    Q_PROPERTY(int sameCount READ sameCount CONSTANT)
    Q_PROPERTY(QString incomingPath READ incomingPath CONSTANT)
    Q_PROPERTY(QString existingPath READ existingPath CONSTANT)
    Q_PROPERTY(QVariantList statusFilters READ statusFilters NOTIFY filterChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY filterChanged)
    Q_PROPERTY(QVariantList mergeCards READ mergeCards CONSTANT)
    Q_PROPERTY(bool isMerging READ isMerging NOTIFY stateChanged)
    Q_PROPERTY(bool hasPendingMerge READ hasPendingMerge NOTIFY stateChanged)
    Q_PROPERTY(QString mergeConfirmationMessage READ mergeConfirmationMessage NOTIFY stateChanged)
    Q_PROPERTY(bool confirmsIncomingFolderTrash READ confirmsIncomingFolderTrash NOTIFY stateChanged)
    Q_PROPERTY(bool hasMergeResult READ hasMergeResult NOTIFY stateChanged)
    Q_PROPERTY(QString mergeResultMessage READ mergeResultMessage NOTIFY stateChanged)
    Q_PROPERTY(QString mergeProgressText READ mergeProgressText NOTIFY stateChanged)
    Q_PROPERTY(double mergeProgressFraction READ mergeProgressFraction NOTIFY stateChanged)
    Q_PROPERTY(bool canCancelRunningMerge READ canCancelRunningMerge NOTIFY stateChanged)

public:
    using MergeDone = std::function<void(std::optional<FolderMergeResult>)>;
    using MergeProgressed = std::function<void(const MergeProgress&)>;
    struct Actions {
        // Merges into the side, telling `progress` how far it got and stopping (the merge rolled
        // back) once `stop` is; calls back with the result, or nothing after a reported failure.
        std::function<void(const FolderComparisonResult&, FolderComparisonSide, MergeProgressed progress,
                           std::stop_token stop, MergeDone done)>
            merge;
        std::function<void()> trashIncomingFolder;
        std::function<void(const FileURL&)> reveal;
    };

    FolderComparisonController(FolderComparisonContext context, Actions actions, QObject* parent = nullptr);

    const FolderComparisonContext& context() const { return context_; }
    QString verdictTitle() const;
    QString verdictDetail() const;
    bool differs() const;
    int differentCount() const { return context_.comparison.summary.differenceCount(); }
    int sameCount() const { return context_.comparison.summary.equalCount; }
    QString incomingPath() const { return QString::fromStdString(context_.comparison.incomingFolder.path()); }
    QString existingPath() const { return QString::fromStdString(context_.comparison.existingFolder.path()); }
    // {status, title, icon, checked} in the fixed order of the statuses.
    QVariantList statusFilters() const;
    // {path, status, title, icon, newSize, newDate, existingSize, existingDate} of the shown items.
    QVariantList rows() const;
    // {side ("existing"/"incoming"), title, detail, icon, primary}: into existing, then into new.
    QVariantList mergeCards() const;
    bool isMerging() const { return isMerging_; }
    bool hasPendingMerge() const { return pendingMergeTarget_.has_value(); }
    QString mergeConfirmationMessage() const;
    bool confirmsIncomingFolderTrash() const { return confirmsIncomingFolderTrash_; }
    bool hasMergeResult() const { return mergeResult_.has_value(); }
    QString mergeResultMessage() const;
    // While a merge runs: what it is doing (see folder_comparison_content::mergeProgressText).
    QString mergeProgressText() const;
    // The done part of the running merge's step; -1 before its first step (an indeterminate bar).
    double mergeProgressFraction() const;
    // Cancel is offered while a merge runs and has not been cancelled yet.
    bool canCancelRunningMerge() const { return isMerging_ && !isCancellingMerge_; }

    Q_INVOKABLE void setStatusShown(const QString& status, bool shown);
    // A merge card: asks to confirm the merge into "existing" or "incoming" (ignored while merging).
    Q_INVOKABLE void chooseMergeTarget(const QString& side);
    // "Merge": starts the pending merge; nothing without one.
    Q_INVOKABLE void confirmMerge();
    Q_INVOKABLE void cancelMerge();
    Q_INVOKABLE void requestIncomingFolderTrash();
    // "Move to Trash": runs the whole-folder action, then asks to close the sheet.
    Q_INVOKABLE void confirmIncomingFolderTrash();
    Q_INVOKABLE void cancelIncomingFolderTrash();
    // "Done" of the merge result: clears it and asks to close the sheet.
    Q_INVOKABLE void acknowledgeMergeResult();
    Q_INVOKABLE void reveal(const QString& side);
    // "Cancel" under a running merge: stops it; the merge rolls back and the sheet returns to idle.
    Q_INVOKABLE void cancelRunningMerge();

    // Starts the merge into `target`; the cards and the trash button are disabled until it returns.
    void runMerge(FolderComparisonSide target);

signals:
    void filterChanged();
    void stateChanged();
    void closeRequested();

private:
    FolderComparisonContext context_;
    Actions actions_;
    std::set<FolderDifferenceStatus> selectedStatuses_;
    std::optional<FolderComparisonSide> pendingMergeTarget_;
    bool confirmsIncomingFolderTrash_ = false;
    bool isMerging_ = false;
    bool isCancellingMerge_ = false;
    std::optional<MergeProgress> mergeProgress_;
    std::stop_source mergeStop_;
    std::optional<FolderMergeResult> mergeResult_;
};

} // namespace veradon
