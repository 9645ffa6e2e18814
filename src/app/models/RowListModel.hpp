#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace veradon {

// The base of the list models that show the scan session model's lists to QML. A subclass takes a
// new snapshot of its list, then calls `applyIdentifiers` with the rows' identities: when the
// identity sequence is unchanged only `dataChanged` is emitted (the view keeps its scroll position);
// otherwise the rows between the common beginning and end are removed and inserted, never a reset.
// Roles are numbered from Qt::UserRole + 1 and named in lower camel case by the subclass.
//
// Threading: main thread only.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QHash<int, QByteArray> roleNames() const override { return roleNames_; }

    const QStringList& identifiers() const { return identifiers_; }

protected:
    // The snapshot index of a row: equal to the row except between the removal and the insertion of
    // a change, where the new snapshot is already in place.
    int snapshotRow(int row) const { return row >= shiftFrom_ ? row + shift_ : row; }
    void setRoleNames(QHash<int, QByteArray> names) { roleNames_ = std::move(names); }
    // `replaceSnapshot` swaps the subclass's data in the middle of the row changes.
    template <typename Replace>
    void applyIdentifiers(QStringList identifiers, Replace replaceSnapshot);

private:
    QStringList identifiers_;
    QHash<int, QByteArray> roleNames_;
    int shiftFrom_ = 0;
    int shift_ = 0;
};

template <typename Replace>
void RowListModel::applyIdentifiers(QStringList identifiers, Replace replaceSnapshot) {
    if (identifiers == identifiers_) {
        replaceSnapshot();
        if (!identifiers_.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(identifiers_.size()) - 1));
        return;
    }
    const auto oldCount = identifiers_.size();
    const auto newCount = identifiers.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && identifiers_[prefix] == identifiers[prefix]) ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           identifiers_[oldCount - 1 - suffix] == identifiers[newCount - 1 - suffix]) {
        ++suffix;
    }
    const int first = static_cast<int>(prefix);
    if (oldCount - prefix - suffix > 0) {
        beginRemoveRows(QModelIndex(), first, static_cast<int>(oldCount - suffix) - 1);
        identifiers_.remove(prefix, oldCount - prefix - suffix);
        endRemoveRows();
    }
    if (newCount - prefix - suffix > 0) {
        replaceSnapshot();
        shiftFrom_ = first;
        shift_ = static_cast<int>(newCount - prefix - suffix);
        beginInsertRows(QModelIndex(), first, static_cast<int>(newCount - suffix) - 1);
        identifiers_ = identifiers;
        shift_ = 0;
        endInsertRows();
    } else {
        identifiers_ = identifiers;
        replaceSnapshot();
    }
    // Kept rows may carry new values too.
    if (!identifiers_.isEmpty()) emit dataChanged(index(0), index(static_cast<int>(identifiers_.size()) - 1));
}

} // namespace veradon
