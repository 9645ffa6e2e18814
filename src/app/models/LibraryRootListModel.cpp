#include "app/models/LibraryRootListModel.hpp"

#include "app/session/ScanViewModel.hpp"

namespace veradon {

LibraryRootListModel::LibraryRootListModel(ScanViewModel* model, QObject* parent)
    : RowListModel(parent), model_(model) {
    setRoleNames({{IdRole, "id"},
                  {DisplayNameRole, "displayName"},
                  {PathRole, "path"},
                  {MonitorEnabledRole, "monitorEnabled"},
                  {ComparisonEnabledRole, "comparisonEnabled"},
                  {MonitoringChoiceRole, "monitoringChoice"}});
    connect(model, &ScanViewModel::libraryRootsChanged, this, &LibraryRootListModel::refresh);
    refresh();
}

void LibraryRootListModel::refresh() {
    if (!model_) return;
    const auto& roots = model_->libraryRoots();
    QStringList ids;
    for (const auto& root : roots) ids.push_back(QString::fromStdString(root.id));
    applyIdentifiers(std::move(ids), [&] { roots_ = roots; });
}

QVariant LibraryRootListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LibraryRoot& root = roots_[static_cast<std::size_t>(snapshotRow(index.row()))];
    switch (role) {
    case IdRole: return QString::fromStdString(root.id);
    case DisplayNameRole: return QString::fromStdString(root.displayName);
    case PathRole: return QString::fromStdString(root.path);
    case MonitorEnabledRole: return root.monitorEnabled;
    case ComparisonEnabledRole: return root.comparisonEnabled;
    case MonitoringChoiceRole: {
        const auto text = rawValue(root.monitoringChoice);
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    default: return {};
    }
}

} // namespace veradon
