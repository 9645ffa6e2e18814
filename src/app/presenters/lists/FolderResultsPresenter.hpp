#pragma once

#include <QVariantMap>

#include "app/presenters/results/ResultsViewPresenter.hpp"

namespace veradon {

// The folder list of the results screen: the select-all bar, one row per folder candidate the
// projection shows (the controller's `folders` list model gives the order), and the folder
// actions. The whole list is busy while the model prepares its result views or the screen builds
// a projection.
class FolderResultsPresenter : public veradon::ResultsViewPresenter { // qualified: the QML type registration resolves the base by this name
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY revisionChanged)
    Q_PROPERTY(QVariantMap selectAllBar READ selectAllBar NOTIFY revisionChanged)
public:
    explicit FolderResultsPresenter(QObject* parent = nullptr);

    bool isBusy() const;
    QVariantMap selectAllBar() const;
    // The row of a shown candidate; empty when the projection does not show it.
    Q_INVOKABLE QVariantMap row(const QString& folderPath, int revision = 0) const;

    Q_INVOKABLE void toggle(const QString& folderPath);
    Q_INVOKABLE void selectAllTrashable();
    Q_INVOKABLE void reveal(const QString& folderPath);

private:
    const FolderCleanupCandidate* shownCandidate(const QString& folderPath) const;
};

} // namespace veradon
