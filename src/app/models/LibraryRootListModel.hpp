#pragma once

#include <vector>

#include <QPointer>

#include "app/models/RowListModel.hpp"
#include "core/model/library/LibraryRoot.hpp"

namespace veradon {

class ScanViewModel;

// The library roots of a scan session model (the settings window's folder roles).
class LibraryRootListModel final : public RowListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DisplayNameRole,
        PathRole,
        MonitorEnabledRole,
        ComparisonEnabledRole,
        MonitoringChoiceRole
    };

    explicit LibraryRootListModel(ScanViewModel* model, QObject* parent = nullptr);

private:
    void refresh();

    QPointer<ScanViewModel> model_;
    std::vector<LibraryRoot> roots_;
};

} // namespace veradon
