/*
 * Copies the session model's result rows into a list model for QML. The constructor fills the role
 * table, connects to the model's signal and does a first refresh; each later signal runs the same
 * refresh, which diffs the rows by identity before taking the copy.
 */
#include "app/models/VideoResultRowListModel.hpp"

#include "app/session/ScanViewModel.hpp"

namespace veradon {

VideoResultRowListModel::VideoResultRowListModel(ScanViewModel* model, QObject* parent)
    : RowListModel(parent), model_(model) {
    using Row = VideoResultRow;
    // The accessor reads rows_ at call time, so the table is set once and still serves each later
    // snapshot.
    setRoleTable<Row>(
        [this](int row) -> const Row& { return rows_[static_cast<std::size_t>(row)]; },
        {{IdRole, "id", [](const Row& row) { return QString::fromStdString(row.asset.id); }},
         {GroupIdRole, "groupID", [](const Row& row) { return QString::fromStdString(row.groupID); }},
         {FileNameRole, "fileName", [](const Row& row) { return QString::fromStdString(row.asset.url.lastPathComponent()); }},
         {PathRole, "path", [](const Row& row) { return QString::fromStdString(row.asset.url.path()); }},
         {IsSelectedRole, "isSelected", [](const Row& row) { return row.isSelected; }},
         {IsKeeperRole, "isKeeper", [](const Row& row) { return row.isKeeper; }},
         {IsProtectedRole, "isProtected", [](const Row& row) { return row.isProtected; }},
         {RecoverableBytesRole, "recoverableBytes", [](const Row& row) { return static_cast<qint64>(row.recoverableBytes); }},
         {ReasonRole, "reason", [](const Row& row) { return QString::fromStdString(row.reason); }}});
    connect(model, &ScanViewModel::resultStateChanged, this, &VideoResultRowListModel::refresh);
    // The signal only reports later changes, so rows that already exist are loaded here.
    refresh();
}

void VideoResultRowListModel::refresh() {
    // The QPointer turns null when the session model is destroyed; the last rows then stay.
    if (!model_) return;
    const auto& rows = model_->resultRows();
    // A file shown in two groups has a row in each: the group is part of the row's identity.
    applyIdentifiers(rowIdentifiers(rows, [](const VideoResultRow& row) { return row.groupID + "/" + row.asset.id; }),
                     [&] { rows_ = rows; });
}

} // namespace veradon
