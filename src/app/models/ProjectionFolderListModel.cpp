/*
 * Presents the whole-folder cleanup candidates of the base class's current projection as rows,
 * computing each role from the candidate when it is read. identifiersOf gives the matching row
 * names, in the same order.
 */
#include "app/models/ProjectionFolderListModel.hpp"

namespace veradon {

ProjectionFolderListModel::ProjectionFolderListModel(QObject* parent)
    : ProjectionListModel(parent) {
    using Candidate = FolderCleanupCandidate;
    setRoleTable<Candidate>(
        [this](int row) -> const Candidate& { return projection().folderCandidates[static_cast<std::size_t>(row)]; },
        {{PathRole, "folderPath", [](const Candidate& candidate) { return QString::fromStdString(candidate.folderPath); }},
         {DisplayNameRole, "displayName",
          [](const Candidate& candidate) { return QString::fromStdString(candidate.displayName()); }},
         {KnownVideoCountRole, "knownVideoCount",
          [](const Candidate& candidate) { return static_cast<qint64>(candidate.knownVideoCount); }},
         {SelectedKnownVideoCountRole, "selectedKnownVideoCount",
          [](const Candidate& candidate) { return static_cast<qint64>(candidate.selectedKnownVideoCount); }},
         {CanTrashWholeFolderRole, "canTrashWholeFolder",
          [](const Candidate& candidate) { return candidate.canTrashWholeFolder(); }}});
}

// The folder path serves as the row's identity, so a candidate whose counts or selection change
// keeps its identifier. The order has to match folderCandidates, which the role table indexes by
// row.
QStringList ProjectionFolderListModel::identifiersOf(const CleanupResultsProjection& projection) const {
    return rowIdentifiers(projection.folderCandidates, [](const FolderCleanupCandidate& candidate) { return candidate.folderPath; });
}

} // namespace veradon
