#pragma once

// Searches of a Qt Quick item tree by object name. They walk the visual tree: the items a repeater
// or a list makes have no QObject parent, so QObject::findChild misses them. Header-only, for the
// programs that link Qt Quick.

#include <QQuickItem>
#include <QString>

namespace veradon::test {

// The first item named so at or below `item`.
inline QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// The items at or below `item` whose names start with `prefix`.
inline int countItemsNamedFrom(const QQuickItem* item, const QString& prefix) {
    if (!item) return 0;
    int count = item->objectName().startsWith(prefix) ? 1 : 0;
    for (const QQuickItem* child : item->childItems()) count += countItemsNamedFrom(child, prefix);
    return count;
}

} // namespace veradon::test
