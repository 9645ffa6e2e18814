#pragma once

#include <memory>
#include <vector>

#include <QPointer>

#include "app/cleanup/VideoResultRow.hpp"
#include "app/models/RowListModel.hpp"

namespace veradon {

class ScanViewModel;

// The result rows of a scan session model (one per grouped file), following each published result
// state; a selection change keeps the rows and only updates their values.
class VideoResultRowListModel final : public RowListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        GroupIdRole,
        FileNameRole,
        PathRole,
        IsSelectedRole,
        IsKeeperRole,
        IsProtectedRole,
        RecoverableBytesRole,
        ReasonRole
    };

    explicit VideoResultRowListModel(ScanViewModel* model, QObject* parent = nullptr);

private:
    void refresh();

    QPointer<ScanViewModel> model_;
    std::vector<VideoResultRow> rows_;
};

} // namespace veradon
