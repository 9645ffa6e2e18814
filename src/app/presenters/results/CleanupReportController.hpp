#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include "app/session/ScanViewModel.hpp"
#include "app/session/cleanup/TrashConfirmation.hpp"

namespace veradon {

// The cleanup report of a main window without its drawing: what the report sheet shows for the
// model's report, its "Done", "Open Folder" and "Show Move Receipt", and the way to move what the
// Trash refused. It belongs to the window, not to the results screen, so the report of a move that
// emptied the results outlives the screen. A confirmation prepared from the report waits until the
// sheet has closed and then goes to the results screen (`confirmationReady`).
//
// Threading: main thread only.
class CleanupReportController : public QObject {
    Q_OBJECT
    Q_PROPERTY(veradon::ScanViewModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY reportChanged)
    Q_PROPERTY(QVariantMap report READ report NOTIFY reportChanged)

public:
    // The file manager requests of the report sheet (by default the desktop's file manager).
    struct FileManagerActions {
        std::function<void(const std::string& folderPath)> openFolder;
        std::function<void(const std::string& filePath)> revealItem;
    };

    explicit CleanupReportController(QObject* parent = nullptr);

    ScanViewModel* model() const { return model_; }
    void setModel(ScanViewModel* model);
    void setFileManagerActions(FileManagerActions actions) { fileManager_ = std::move(actions); }

    bool hasReport() const;
    QVariantMap report() const;
    // The confirmation prepared from the report once the sheet has closed; taken once.
    std::optional<TrashConfirmation> takeConfirmation();

    // "Choose a destination for the remaining files…".
    Q_INVOKABLE void chooseAlternative();
    // "Done" (or another dismissal the sheet allows): drops the report.
    Q_INVOKABLE void dismissReport();
    // The sheet has closed: a confirmation prepared from it is handed on.
    Q_INVOKABLE void reportSheetClosed();
    // "Open Folder" of a collection folder and "Show Move Receipt" of a receipt.
    Q_INVOKABLE void openCollectionFolder(const QString& path);
    Q_INVOKABLE void showReceipt(const QString& path);

signals:
    void modelChanged();
    void reportChanged();
    // A confirmation prepared from the report waits in `takeConfirmation`.
    void confirmationReady();

private:
    QPointer<ScanViewModel> model_;
    FileManagerActions fileManager_;
    std::optional<TrashConfirmation> confirmationAfterReport_; // prepared, the sheet still up
    std::optional<TrashConfirmation> readyConfirmation_;       // the sheet closed, not yet taken
};

} // namespace veradon
