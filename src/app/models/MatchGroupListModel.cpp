/*
 * Shows a session model's duplicate groups as rows, holding the model's shared, read-only list
 * instead of copying it. The constructor and each groupsChanged signal run refresh, which passes
 * on the new identifiers and swaps the list.
 */
#include "app/models/MatchGroupListModel.hpp"

#include "app/session/ScanViewModel.hpp"

namespace veradon {

MatchGroupListModel::MatchGroupListModel(ScanViewModel* model, QObject* parent)
    : RowListModel(parent), model_(model), groups_(std::make_shared<const std::vector<MatchGroup>>()) {
    // Row reads go through groups_, which starts as an empty list rather than null. A group
    // without a suggested keeper gives an empty text for that role.
    setRoleTable<MatchGroup>(
        [this](int row) -> const MatchGroup& { return (*groups_)[static_cast<std::size_t>(row)]; },
        {{IdRole, "id", [](const MatchGroup& group) { return QString::fromStdString(group.id); }},
         {TitleRole, "title", [](const MatchGroup& group) { return QString::fromStdString(group.title()); }},
         {AssetCountRole, "assetCount", [](const MatchGroup& group) { return static_cast<int>(group.assets.size()); }},
         {RecoverableBytesRole, "recoverableBytes",
          [](const MatchGroup& group) { return static_cast<qint64>(group.recoverableBytes()); }},
         {SuggestedKeeperRole, "suggestedKeepAssetID",
          [](const MatchGroup& group) { return QString::fromStdString(group.suggestedKeepAssetID.value_or("")); }}});
    connect(model, &ScanViewModel::groupsChanged, this, &MatchGroupListModel::refresh);
    refresh();
}

void MatchGroupListModel::refresh() {
    if (!model_) return;
    // This local share keeps the new list alive while its identifiers are gathered and until
    // groups_ takes it over.
    auto groups = model_->groups();
    applyIdentifiers(rowIdentifiers(*groups, [](const MatchGroup& group) { return group.id; }), [&] { groups_ = groups; });
}

} // namespace veradon
