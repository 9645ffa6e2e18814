#include "app/models/VideoResultRowListModel.hpp"

#include "app/session/ScanViewModel.hpp"

namespace veradon {

VideoResultRowListModel::VideoResultRowListModel(ScanViewModel* model, QObject* parent)
    : RowListModel(parent), model_(model) {
    setRoleNames({{IdRole, "id"},
                  {GroupIdRole, "groupID"},
                  {FileNameRole, "fileName"},
                  {PathRole, "path"},
                  {IsSelectedRole, "isSelected"},
                  {IsKeeperRole, "isKeeper"},
                  {IsProtectedRole, "isProtected"},
                  {RecoverableBytesRole, "recoverableBytes"},
                  {ReasonRole, "reason"}});
    connect(model, &ScanViewModel::resultStateChanged, this, &VideoResultRowListModel::refresh);
    refresh();
}

void VideoResultRowListModel::refresh() {
    if (!model_) return;
    const auto& rows = model_->resultRows();
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(rows.size()));
    // A file shown in two groups has a row in each: the group is part of the row's identity.
    for (const auto& row : rows) ids.push_back(QString::fromStdString(row.groupID + "/" + row.asset.id));
    applyIdentifiers(std::move(ids), [&] { rows_ = rows; });
}

QVariant VideoResultRowListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const VideoResultRow& row = rows_[static_cast<std::size_t>(snapshotRow(index.row()))];
    switch (role) {
    case IdRole: return QString::fromStdString(row.asset.id);
    case GroupIdRole: return QString::fromStdString(row.groupID);
    case FileNameRole: return QString::fromStdString(row.asset.url.lastPathComponent());
    case PathRole: return QString::fromStdString(row.asset.url.path());
    case IsSelectedRole: return row.isSelected;
    case IsKeeperRole: return row.isKeeper;
    case IsProtectedRole: return row.isProtected;
    case RecoverableBytesRole: return static_cast<qint64>(row.recoverableBytes);
    case ReasonRole: return QString::fromStdString(row.reason);
    default: return {};
    }
}

} // namespace veradon
