#include "app/models/RowListModel.hpp"

namespace veradon {

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(identifiers_.size());
}

} // namespace veradon
