#include "app/models/MatchGroupListModel.hpp"

#include "app/session/ScanViewModel.hpp"

namespace veradon {

MatchGroupListModel::MatchGroupListModel(ScanViewModel* model, QObject* parent)
    : RowListModel(parent), model_(model), groups_(std::make_shared<const std::vector<MatchGroup>>()) {
    setRoleNames({{IdRole, "id"},
                  {TitleRole, "title"},
                  {AssetCountRole, "assetCount"},
                  {RecoverableBytesRole, "recoverableBytes"},
                  {SuggestedKeeperRole, "suggestedKeepAssetID"}});
    connect(model, &ScanViewModel::groupsChanged, this, &MatchGroupListModel::refresh);
    refresh();
}

void MatchGroupListModel::refresh() {
    if (!model_) return;
    auto groups = model_->groups();
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(groups->size()));
    for (const auto& group : *groups) ids.push_back(QString::fromStdString(group.id));
    applyIdentifiers(std::move(ids), [&] { groups_ = groups; });
}

QVariant MatchGroupListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const MatchGroup& group = (*groups_)[static_cast<std::size_t>(snapshotRow(index.row()))];
    switch (role) {
    case IdRole: return QString::fromStdString(group.id);
    case TitleRole: return QString::fromStdString(group.title());
    case AssetCountRole: return static_cast<int>(group.assets.size());
    case RecoverableBytesRole: return static_cast<qint64>(group.recoverableBytes());
    case SuggestedKeeperRole: return QString::fromStdString(group.suggestedKeepAssetID.value_or(""));
    default: return {};
    }
}

} // namespace veradon
