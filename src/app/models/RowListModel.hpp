#pragma once

#include <functional>
#include <vector>

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace veradon {

// One role of a list model's rows: its number (from Qt::UserRole + 1), the name QML reads and the
// value a row gives.
template <typename Row>
struct RowRole {
    int role;
    const char* name;
    std::function<QVariant(const Row&)> value;
};

// The base of the list models that show the scan session model's lists to QML. A subclass takes a
// new snapshot of its list, then calls `applyIdentifiers` with the rows' identities: when the
// identity sequence is unchanged only `dataChanged` is emitted (the view keeps its scroll position);
// otherwise the rows between the common beginning and end are removed and inserted, never a reset.
// A subclass names its roles once, in a role table (numbered from Qt::UserRole + 1, named in lower
// camel case); `data` answers from it.
//
// Threading: main thread only.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QHash<int, QByteArray> roleNames() const override { return roleNames_; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const QStringList& identifiers() const { return identifiers_; }

protected:
    // The snapshot index of a row: equal to the row except between the removal and the insertion of
    // a change, where the new snapshot is already in place.
    int snapshotRow(int row) const { return row >= shiftFrom_ ? row + shift_ : row; }
    // The role table; `rowAt` gives the subclass's row at a snapshot index.
    template <typename Row, typename RowAt>
    void setRoleTable(RowAt rowAt, std::vector<RowRole<Row>> roles);
    // The identities of `rows`: the text `key` gives for each.
    template <typename Rows, typename Key>
    static QStringList rowIdentifiers(const Rows& rows, Key key);
    // `replaceSnapshot` swaps the subclass's data in the middle of the row changes.
    template <typename Replace>
    void applyIdentifiers(QStringList identifiers, Replace replaceSnapshot);

private:
    QStringList identifiers_;
    QHash<int, QByteArray> roleNames_;
    QHash<int, std::function<QVariant(int)>> roleValues_;
    int shiftFrom_ = 0;
    int shift_ = 0;
};

template <typename Row, typename RowAt>
void RowListModel::setRoleTable(RowAt rowAt, std::vector<RowRole<Row>> roles) {
    for (auto& entry : roles) {
        roleNames_.insert(entry.role, entry.name);
        roleValues_.insert(entry.role, [rowAt, value = std::move(entry.value)](int row) { return value(rowAt(row)); });
    }
}

template <typename Rows, typename Key>
QStringList RowListModel::rowIdentifiers(const Rows& rows, Key key) {
    QStringList identifiers;
    identifiers.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows) identifiers.push_back(QString::fromStdString(key(row)));
    return identifiers;
}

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
