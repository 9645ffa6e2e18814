#include "app/models/ProjectionGroupListModel.hpp"

#include "core/base/AppFormatters.hpp"

namespace veradon {

ProjectionGroupListModel::ProjectionGroupListModel(QObject* parent)
    : ProjectionListModel(parent) {
    setRoleNames({{IdRole, "groupId"},
                  {TitleRole, "title"},
                  {RecoverableTextRole, "recoverableText"},
                  {SelectedCountRole, "selectedCount"},
                  {MemberIdsRole, "memberIds"},
                  {MemberNamesRole, "memberNames"},
                  {MemberFoldersRole, "memberFolders"}});
}

QStringList ProjectionGroupListModel::identifiersOf(const CleanupResultsProjection& projection) const {
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(projection.groups.size()));
    for (const auto& item : projection.groups) ids.push_back(QString::fromStdString(item.id));
    return ids;
}

QVariant ProjectionGroupListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const MatchGroup& group = projection().groups[static_cast<std::size_t>(snapshotRow(index.row()))];
    const auto members = [&](auto field) {
        QStringList list;
        const auto found = projection().assetsByGroupID.find(group.id);
        if (found == projection().assetsByGroupID.end()) return list;
        for (const VideoAsset& asset : found->second) list.push_back(QString::fromStdString(field(asset)));
        return list;
    };
    switch (role) {
    case IdRole: return QString::fromStdString(group.id);
    case TitleRole: return QString::fromStdString(group.title());
    case RecoverableTextRole: return QString::fromStdString(AppFormatters::fileSize(group.recoverableBytes()));
    case SelectedCountRole: {
        const auto found = projection().selectedAssetCountByGroupID.find(group.id);
        return static_cast<qint64>(found == projection().selectedAssetCountByGroupID.end() ? 0 : found->second);
    }
    case MemberIdsRole: return members([](const VideoAsset& asset) { return asset.id; });
    case MemberNamesRole: return members([](const VideoAsset& asset) { return asset.displayName(); });
    case MemberFoldersRole: return members([](const VideoAsset& asset) { return asset.folderPath(); });
    default: return {};
    }
}

} // namespace veradon
