/*
 * Presents the groups of the base class's current projection as rows, each with parallel lists
 * about its copies. Copies and selected counts are not taken from the group itself but looked up
 * by its id in the projection's maps, at the time a role is read.
 */
#include "app/models/ProjectionGroupListModel.hpp"

#include "core/base/AppFormatters.hpp"

namespace veradon {

ProjectionGroupListModel::ProjectionGroupListModel(QObject* parent)
    : ProjectionListModel(parent) {
    // One text of each of a group's copies, in the projection's order.
    const auto members = [this](std::string (*field)(const VideoAsset&)) {
        // Captures the field function by value, as the returned reader outlives this call. The id,
        // name and folder lists walk the same copies in the same order, so index 2 in each of them
        // means the third copy.
        return [this, field](const MatchGroup& group) {
            QStringList list;
            const auto found = projection().assetsByGroupID.find(group.id);
            // A group without an entry in the map gives an empty list; find is used so that
            // reading a role adds nothing to the map.
            if (found == projection().assetsByGroupID.end()) return list;
            for (const VideoAsset& asset : found->second) list.push_back(QString::fromStdString(field(asset)));
            return list;
        };
    };
    setRoleTable<MatchGroup>(
        [this](int row) -> const MatchGroup& { return projection().groups[static_cast<std::size_t>(row)]; },
        {{IdRole, "groupId", [](const MatchGroup& group) { return QString::fromStdString(group.id); }},
         {TitleRole, "title", [](const MatchGroup& group) { return QString::fromStdString(group.title()); }},
         {RecoverableTextRole, "recoverableText",
          [](const MatchGroup& group) { return QString::fromStdString(AppFormatters::fileSize(group.recoverableBytes())); }},
         {SelectedCountRole, "selectedCount",
          [this](const MatchGroup& group) {
              const auto found = projection().selectedAssetCountByGroupID.find(group.id);
              // A group missing from the count map has nothing selected, so it shows 0.
              return static_cast<qint64>(found == projection().selectedAssetCountByGroupID.end() ? 0 : found->second);
          }},
         {MemberIdsRole, "memberIds", members([](const VideoAsset& asset) { return asset.id; })},
         {MemberNamesRole, "memberNames", members([](const VideoAsset& asset) { return asset.displayName(); })},
         {MemberFoldersRole, "memberFolders", members([](const VideoAsset& asset) { return asset.folderPath(); })}});
}

// Follows the order of groups, which the role table indexes by row number.
QStringList ProjectionGroupListModel::identifiersOf(const CleanupResultsProjection& projection) const {
    return rowIdentifiers(projection.groups, [](const MatchGroup& group) { return group.id; });
}

} // namespace veradon
