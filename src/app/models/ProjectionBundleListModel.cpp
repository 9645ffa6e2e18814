#include "app/models/ProjectionBundleListModel.hpp"

namespace veradon {

ProjectionBundleListModel::ProjectionBundleListModel(QObject* parent)
    : ProjectionListModel(parent) {
    setRoleNames({{IdRole, "bundleId"},
                  {DisplayNameRole, "displayName"},
                  {SoftwareRole, "software"},
                  {VideoCountRole, "videoCount"},
                  {SelectedCountRole, "selectedCount"}});
}

QStringList ProjectionBundleListModel::identifiersOf(const CleanupResultsProjection& projection) const {
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(projection.bundleSummaries.size()));
    for (const auto& item : projection.bundleSummaries) ids.push_back(QString::fromStdString(item.id()));
    return ids;
}

QVariant ProjectionBundleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const BundleSummary& summary = projection().bundleSummaries[static_cast<std::size_t>(snapshotRow(index.row()))];
    switch (role) {
    case IdRole: return QString::fromStdString(summary.id());
    case DisplayNameRole: return QString::fromStdString(summary.context.displayName());
    case SoftwareRole: return QString::fromStdString(std::string(rawValue(summary.context.software)));
    case VideoCountRole: return static_cast<qint64>(summary.assets.size());
    case SelectedCountRole: return static_cast<qint64>(summary.selectedCount);
    default: return {};
    }
}

} // namespace veradon
