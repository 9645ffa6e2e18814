/*
 * Serves the folder list with the map of the select-all bar and the map of one row, and carries
 * out the three folder actions. Reads take the projection's data through a content struct into a
 * QVariantMap, and keep working while the list is busy. The actions check isBusy() first, then go
 * to the model, which owns the folder selection.
 */
#include "app/presenters/lists/FolderResultsPresenter.hpp"

#include "app/presenters/lists/FolderCandidateRowContent.hpp"
#include "app/presenters/lists/FolderSelectAllBarContent.hpp"
#include "app/presenters/common/PresenterVariants.hpp"

namespace veradon {

using presenter_variants::text;

FolderResultsPresenter::FolderResultsPresenter(QObject* parent) : ResultsViewPresenter(parent) {}

// Either source is enough to make the list busy; a missing model or controller counts as not busy.
bool FolderResultsPresenter::isBusy() const {
    return (model() && model()->isPreparingResultViews()) || (controller() && controller()->isPreparingProjection());
}

QVariantMap FolderResultsPresenter::selectAllBar() const {
    const auto bar = FolderSelectAllBarContent::make(projection().trashableFolderCount,
                                                     projection().unselectedTrashableFolderCount, isBusy());
    return {{"isShown", bar.isShown},
            {"title", text(bar.title)},
            {"detail", text(bar.detail)},
            {"buttonTitle", text(bar.buttonTitle)},
            {"buttonEnabled", bar.buttonEnabled},
            {"buttonHelp", text(bar.buttonHelp)}};
}

// Walks the candidates and compares the whole path as text, so a different spelling of the same
// folder is not found. The pointer leads into the projection and must not be kept beyond it.
const FolderCleanupCandidate* FolderResultsPresenter::shownCandidate(const QString& folderPath) const {
    const std::string path = folderPath.toStdString();
    for (const auto& candidate : projection().folderCandidates) {
        if (candidate.folderPath == path) return &candidate;
    }
    return nullptr;
}

QVariantMap FolderResultsPresenter::row(const QString& folderPath, int) const {
    const FolderCleanupCandidate* candidate = shownCandidate(folderPath);
    if (!candidate || !model()) return {};
    // The tick is read from the model's selection, while the other facts come from the
    // projection's candidate.
    const auto row = FolderCandidateRowContent::make(*candidate, model()->selectedFolderPaths().contains(candidate->folderPath));
    return {{"displayName", text(row.displayName)},
            {"folderPath", text(row.folderPath)},
            {"isSelected", row.isSelected},
            {"isScanRoot", row.isScanRoot},
            {"folderImage", text(row.folderImage)},
            {"folderImageTint", text(row.folderImageTint)},
            {"pillTitle", text(row.pillTitle)},
            {"pillImage", text(row.pillImage)},
            {"pillTint", text(row.pillTint)},
            {"glyph", text(row.glyph)},
            {"glyphTint", text(row.glyphTint)},
            {"controlEnabled", row.controlEnabled},
            {"controlHelp", text(row.controlHelp)},
            {"accessibilityLabel", text(row.accessibilityLabel)},
            {"accessibilityValue", text(row.accessibilityValue)},
            {"accessibilityHint", text(row.accessibilityHint)},
            {"lockAccessibilityLabel", text(row.lockAccessibilityLabel)},
            {"countsLine", text(row.countsLine)},
            {"scanRootNote", text(row.scanRootNote)},
            {"revealHelp", text(row.revealHelp)}};
}

void FolderResultsPresenter::toggle(const QString& folderPath) {
    // Checked here as well as in the bar's button state, so a click that arrives once preparation
    // has begun changes nothing.
    if (isBusy()) return;
    const FolderCleanupCandidate* candidate = shownCandidate(folderPath);
    if (!candidate || !model()) return;
    // The candidate lies inside the projection. The copy keeps the folder's data valid through the
    // call even if the new selection leads to another projection.
    const FolderCleanupCandidate copy = *candidate;
    model()->toggleFolderSelection(copy);
}

void FolderResultsPresenter::selectAllTrashable() {
    if (!isBusy() && model()) model()->selectAllTrashableFolderCandidates();
}

// Only the path is needed here, so no candidate is looked up.
void FolderResultsPresenter::reveal(const QString& folderPath) {
    if (!isBusy() && model()) model()->revealInFinder(FileURL(folderPath.toStdString(), true));
}

} // namespace veradon
