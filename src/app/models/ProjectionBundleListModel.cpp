/*
 * Presents the bundle summaries of the base class's current projection as rows and holds no data
 * of its own. The role table reads a summary by row number, while identifiersOf names the rows for
 * a projection.
 */
#include "app/models/ProjectionBundleListModel.hpp"

namespace veradon {

ProjectionBundleListModel::ProjectionBundleListModel(QObject* parent)
    : ProjectionListModel(parent) {
    setRoleTable<BundleSummary>(
        [this](int row) -> const BundleSummary& { return projection().bundleSummaries[static_cast<std::size_t>(row)]; },
        {{IdRole, "bundleId", [](const BundleSummary& summary) { return QString::fromStdString(summary.id()); }},
         {DisplayNameRole, "displayName",
          [](const BundleSummary& summary) { return QString::fromStdString(summary.context.displayName()); }},
         {SoftwareRole, "software",
          [](const BundleSummary& summary) { return QString::fromStdString(std::string(rawValue(summary.context.software))); }},
         {VideoCountRole, "videoCount", [](const BundleSummary& summary) { return static_cast<qint64>(summary.assets.size()); }},
         {SelectedCountRole, "selectedCount",
          [](const BundleSummary& summary) { return static_cast<qint64>(summary.selectedCount); }}});
}

// Identifiers must follow the order of bundleSummaries, because the role table uses the row number
// as an index into it. The argument is read rather than projection(), so the result belongs to the
// projection passed in.
QStringList ProjectionBundleListModel::identifiersOf(const CleanupResultsProjection& projection) const {
    return rowIdentifiers(projection.bundleSummaries, [](const BundleSummary& summary) { return summary.id(); });
}

} // namespace veradon
