#pragma once

#include "app/models/ProjectionListModel.hpp"

namespace veradon {

// The whole-folder candidates a results projection shows, in its order.
class ProjectionFolderListModel final : public ProjectionListModel {
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        DisplayNameRole,
        KnownVideoCountRole,
        SelectedKnownVideoCountRole,
        CanTrashWholeFolderRole
    };

    explicit ProjectionFolderListModel(QObject* parent = nullptr);

private:
    QStringList identifiersOf(const CleanupResultsProjection& projection) const override;
};

} // namespace veradon
