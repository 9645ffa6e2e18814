#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "app/presenters/results/ResultsViewPresenter.hpp"

namespace veradon {

// The contents of the results screen's supporting sheets: the Smart Select report (the model's
// report with what the current cleanup plan would move), the protected folders with "Unprotect",
// and the review of the files a prepared move would take (the controller's review confirmation;
// the same confirmation whatever the selection does afterwards).
class ResultSheetsPresenter : public veradon::ResultsViewPresenter { // qualified: the QML type registration resolves the base by this name
    Q_OBJECT
    Q_PROPERTY(QVariantMap smartSelectReport READ smartSelectReport NOTIFY revisionChanged)
    Q_PROPERTY(QVariantList protectedFolders READ protectedFolders NOTIFY revisionChanged)
    Q_PROPERTY(QVariantMap trashSelectionReview READ trashSelectionReview NOTIFY revisionChanged)
public:
    explicit ResultSheetsPresenter(QObject* parent = nullptr);

    QVariantMap smartSelectReport() const;
    // {name, path} of each protected folder, in the model's order.
    QVariantList protectedFolders() const;
    QVariantMap trashSelectionReview() const;

    Q_INVOKABLE void unprotect(const QString& folderPath);
};

} // namespace veradon
