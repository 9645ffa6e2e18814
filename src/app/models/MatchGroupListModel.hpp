#pragma once

#include <memory>
#include <vector>

#include <QPointer>

#include "app/models/RowListModel.hpp"
#include "core/model/matching/MatchGroup.hpp"

namespace veradon {

class ScanViewModel;

// The duplicate groups of a scan session model, one row per group, following its `groupsChanged`.
class MatchGroupListModel final : public RowListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, AssetCountRole, RecoverableBytesRole, SuggestedKeeperRole };

    explicit MatchGroupListModel(ScanViewModel* model, QObject* parent = nullptr);

private:
    void refresh();

    QPointer<ScanViewModel> model_;
    std::shared_ptr<const std::vector<MatchGroup>> groups_;
};

} // namespace veradon
