#pragma once

#include "app/models/ProjectionListModel.hpp"

namespace veradon {

// The groups a results projection shows, in its order, each with its copies in the projection's
// order. A new projection with the same group sequence (a selection change) only updates the rows.
class ProjectionGroupListModel final : public ProjectionListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        RecoverableTextRole,
        SelectedCountRole,
        MemberIdsRole,
        MemberNamesRole,
        MemberFoldersRole
    };

    explicit ProjectionGroupListModel(QObject* parent = nullptr);

private:
    QStringList identifiersOf(const CleanupResultsProjection& projection) const override;
};

} // namespace veradon
