#pragma once

#include "app/models/ProjectionListModel.hpp"

namespace veradon {

// The media-bundle summaries a results projection shows, in its order.
class ProjectionBundleListModel final : public ProjectionListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, DisplayNameRole, SoftwareRole, VideoCountRole, SelectedCountRole };

    explicit ProjectionBundleListModel(QObject* parent = nullptr);

private:
    QStringList identifiersOf(const CleanupResultsProjection& projection) const override;
};

} // namespace veradon
