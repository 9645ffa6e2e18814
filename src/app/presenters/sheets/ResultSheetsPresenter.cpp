/*
 * Turns the state of the results model and the controller into variant maps and lists that QML can
 * bind to. The wording of the report and the review is built by plain content structs, and the
 * code here copies their fields under string keys, so renaming a key breaks the QML that reads it.
 * Nothing is cached: a read rebuilds its result from the current state. A missing model or
 * controller is tolerated throughout.
 */
#include "app/presenters/sheets/ResultSheetsPresenter.hpp"

#include "app/presenters/common/PresenterVariants.hpp"
#include "app/presenters/sheets/SmartSelectReportContent.hpp"
#include "app/presenters/sheets/TrashSelectionReviewContent.hpp"

namespace veradon {

using presenter_variants::text;

ResultSheetsPresenter::ResultSheetsPresenter(QObject* parent) : ResultsViewPresenter(parent) {}

QVariantMap ResultSheetsPresenter::smartSelectReport() const {
    const ScanViewModel* model = this->model();
    const SmartSelectionReport none;
    // Without a model the sheet still gets its titles and rules, built from a default report and a
    // selection of zero files and zero bytes. With one, the count and the bytes come from the
    // cleanup plan and not from the report.
    const auto content = model ? SmartSelectReportContent::make(
                                     model->smartSelectionReport(),
                                     static_cast<std::int64_t>(model->cleanupPlan().affectedAssetIDs.size()),
                                     model->cleanupPlan().recoverableBytes)
                               : SmartSelectReportContent::make(none, 0, 0);
    QVariantList metrics;
    for (const auto& metric : content.metrics) {
        metrics.push_back(QVariantMap{{"title", text(metric.title)}, {"value", text(metric.value)}});
    }
    QVariantList rules;
    for (const auto& rule : content.rules) {
        rules.push_back(QVariantMap{{"systemImage", text(rule.systemImage)},
                                    {"tint", text(rule.tint)},
                                    {"title", text(rule.title)},
                                    {"detail", text(rule.detail)}});
    }
    return {{"title", text(content.title)},
            {"subtitle", text(content.subtitle)},
            {"metrics", metrics},
            {"rulesTitle", text(content.rulesTitle)},
            {"rules", rules},
            {"protectedFoldersTitle", text(content.protectedFoldersTitle)},
            {"protectedFolderPaths", presenter_variants::texts(content.protectedFolderPaths)}};
}

QVariantList ResultSheetsPresenter::protectedFolders() const {
    QVariantList folders;
    if (!model()) return folders;
    for (const auto& path : model()->protectedFolders()) {
        // Two folders can share a last component, so the name is for display and the path tells
        // them apart.
        folders.push_back(QVariantMap{{"name", text(FileURL(path, true).lastPathComponent())}, {"path", text(path)}});
    }
    return folders;
}

QVariantMap ResultSheetsPresenter::trashSelectionReview() const {
    // The controller is tested before its review is dereferenced. With no review the map is empty
    // and lacks even the title keys, unlike the report above.
    if (!controller() || !controller()->trashSelectionReview()) return {};
    const auto content = TrashSelectionReviewContent::make(*controller()->trashSelectionReview());
    QVariantList rows;
    for (const auto& row : content.rows) {
        rows.push_back(QVariantMap{{"assetId", text(row.assetID)},
                                   {"symbol", text(row.symbol)},
                                   {"tint", text(row.tint)},
                                   {"displayName", text(row.displayName)},
                                   {"parentPath", text(row.parentPath)},
                                   {"sizeText", text(row.sizeText)}});
    }
    return {{"title", text(content.title)},
            {"subtitle", text(content.subtitle)},
            {"safetyLine", text(content.safetyLine)},
            {"doneTitle", text(content.doneTitle)},
            {"rows", rows}};
}

// Does nothing without a model. No list is edited here; the next read of protectedFolders takes
// the folders from the model again.
void ResultSheetsPresenter::unprotect(const QString& folderPath) {
    if (model()) model()->unprotectFolder(folderPath.toStdString());
}

} // namespace veradon
