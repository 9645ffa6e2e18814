/*
 * Answers row counts and role values for a flat list, where a valid parent has no children.
 */
#include "app/models/RowListModel.hpp"

namespace veradon {

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(identifiers_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto value = roleValues_.constFind(role);
    // Goes through snapshotRow because the new snapshot is in place before the insertion ends.
    return value == roleValues_.constEnd() ? QVariant() : value.value()(snapshotRow(index.row()));
}

} // namespace veradon
