/*
 * Exposes the model's cleanup report as a map for the sheet and carries a follow-up confirmation
 * past the sheet's closing. A prepared confirmation is first parked, then the report is cleared,
 * and only when the sheet reports that it has closed does the confirmation become ready and get
 * signalled. The receiver collects it with takeConfirmation. The report itself stays in the model,
 * so clearing it there is what empties the sheet's content.
 */
#include "app/presenters/results/CleanupReportController.hpp"

#include <utility>

#include <QStringList>
#include <QVariantList>

#include "app/presenters/results/CleanupReportContent.hpp"
#include "app/presenters/common/LanguageWatcher.hpp"

namespace veradon {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
} // namespace

CleanupReportController::CleanupReportController(QObject* parent) : QObject(parent) {
    // The map holds localized texts, so a language change must make its readers fetch it again.
    connect(&LanguageWatcher::shared(), &LanguageWatcher::revisionChanged, this, &CleanupReportController::reportChanged);
}

// Setting the same model again returns early, which keeps its signals from being connected twice.
void CleanupReportController::setModel(ScanViewModel* model) {
    if (model_ == model) return;
    // Removes every connection from the old model to this object; the one to the language watcher
    // has another sender and stays.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        connect(model_, &ScanViewModel::cleanupReportChanged, this, &CleanupReportController::reportChanged);
        // The alternative's spinner and the sheet's buttons follow the preparation.
        connect(model_, &ScanViewModel::busyStateChanged, this, &CleanupReportController::reportChanged);
    }
    emit modelChanged();
    emit reportChanged();
}

bool CleanupReportController::hasReport() const { return model_ && model_->cleanupReport().has_value(); }

// Built anew on each read, so it reflects the model's state at that moment. Absent optional texts
// become empty strings in the map.
QVariantMap CleanupReportController::report() const {
    if (!hasReport()) return {};
    const CleanupReport& source = *model_->cleanupReport();
    const auto content =
        CleanupReportContent::make(source, source.canChooseAlternative, model_->isPreparingTrashSelection());
    QVariantList receipts;
    for (const auto& receipt : content.receipts) {
        receipts.push_back(QVariantMap{{"buttonTitle", qs(receipt.buttonTitle)}, {"path", qs(receipt.path)}});
    }
    QStringList guidance;
    for (const auto& line : content.collectionGuidance) guidance.push_back(qs(line));
    QStringList paths;
    for (const auto& path : content.collectionPaths) paths.push_back(qs(path));
    return {{"title", qs(content.title)},
            {"countLine", qs(content.countLine)},
            {"folderLine", qs(content.folderLine.value_or(""))},
            {"failureMessage", qs(content.failureMessage.value_or(""))},
            {"failureNote", qs(content.failureNote.value_or(""))},
            {"collectionGuidance", guidance},
            {"collectionPaths", paths},
            {"receipts", receipts},
            {"showsAlternative", content.showsAlternative},
            {"alternativeEnabled", content.alternativeEnabled},
            {"showsAlternativeSpinner", content.showsAlternativeSpinner},
            {"doneEnabled", content.doneEnabled},
            {"canDismiss", content.canDismiss}};
}

// Empties the slot while returning its value, so a second call gives nullopt until another
// confirmation is ready.
std::optional<TrashConfirmation> CleanupReportController::takeConfirmation() {
    return std::exchange(readyConfirmation_, std::nullopt);
}

void CleanupReportController::chooseAlternative() {
    if (!model_ || !model_->cleanupReport() || !model_->cleanupReport()->canChooseAlternative) return;
    // The completion may run after this controller is gone; the guarded pointer then reads as null
    // and the callback does nothing.
    QPointer<CleanupReportController> self(this);
    model_->prepareAlternativeCleanup(*model_->cleanupReport(), [self](std::optional<TrashConfirmation> confirmation) {
        if (!self || !self->model_ || !confirmation) return; // the report stays open
        // Stored before the report is cleared, so that the sheet's closing finds it.
        self->confirmationAfterReport_ = std::move(confirmation);
        self->model_->setCleanupReport(std::nullopt);
    });
}

// Refused while an alternative is being prepared, matching the disabled "Done" in the content.
void CleanupReportController::dismissReport() {
    if (!model_ || !model_->cleanupReport()) return;
    if (model_->isPreparingTrashSelection()) return; // not while the alternative is being prepared
    model_->setCleanupReport(std::nullopt);
}

// Must be called after every closing, since nothing else moves the parked confirmation on. After a
// successful alternative the report is already cleared and the first line does nothing; after
// another kind of closing it drops the report.
void CleanupReportController::reportSheetClosed() {
    if (model_ && model_->cleanupReport() && !model_->isPreparingTrashSelection()) model_->setCleanupReport(std::nullopt);
    if (!confirmationAfterReport_) return;
    // The parked slot is emptied before the signal, so closing again does not announce the same
    // confirmation twice. The ready slot is filled first, so a directly connected handler can take
    // it at once.
    readyConfirmation_ = std::exchange(confirmationAfterReport_, std::nullopt);
    emit confirmationReady();
}

// An injected action takes the place of the model's request; with neither an action nor a model
// the call does nothing.
void CleanupReportController::openCollectionFolder(const QString& path) {
    if (fileManager_.openFolder) {
        fileManager_.openFolder(path.toStdString());
    } else if (model_) {
        model_->openFolderInFileManager(FileURL(path.toStdString(), true));
    }
}

// Falls back in the same way as opening a folder.
void CleanupReportController::showReceipt(const QString& path) {
    if (fileManager_.revealItem) {
        fileManager_.revealItem(path.toStdString());
    } else if (model_) {
        model_->revealInFinder(FileURL(path.toStdString()));
    }
}

} // namespace veradon
