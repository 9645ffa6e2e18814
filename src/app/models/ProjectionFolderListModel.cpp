#include "app/models/ProjectionFolderListModel.hpp"

namespace veradon {

ProjectionFolderListModel::ProjectionFolderListModel(QObject* parent)
    : ProjectionListModel(parent) {
    setRoleNames({{PathRole, "folderPath"},
                  {DisplayNameRole, "displayName"},
                  {KnownVideoCountRole, "knownVideoCount"},
                  {SelectedKnownVideoCountRole, "selectedKnownVideoCount"},
                  {CanTrashWholeFolderRole, "canTrashWholeFolder"}});
}

QStringList ProjectionFolderListModel::identifiersOf(const CleanupResultsProjection& projection) const {
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(projection.folderCandidates.size()));
    for (const auto& item : projection.folderCandidates) ids.push_back(QString::fromStdString(item.folderPath));
    return ids;
}

QVariant ProjectionFolderListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const FolderCleanupCandidate& candidate = projection().folderCandidates[static_cast<std::size_t>(snapshotRow(index.row()))];
    switch (role) {
    case PathRole: return QString::fromStdString(candidate.folderPath);
    case DisplayNameRole: return QString::fromStdString(candidate.displayName());
    case KnownVideoCountRole: return static_cast<qint64>(candidate.knownVideoCount);
    case SelectedKnownVideoCountRole: return static_cast<qint64>(candidate.selectedKnownVideoCount);
    case CanTrashWholeFolderRole: return candidate.canTrashWholeFolder();
    default: return {};
    }
}

} // namespace veradon
