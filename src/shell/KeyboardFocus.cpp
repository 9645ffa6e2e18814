#include "shell/KeyboardFocus.hpp"

#include <QQuickItem>

namespace veradon {
namespace {

QQuickItem* rowOf(QQuickItem* item, const QString& prefix) {
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (at->objectName().startsWith(prefix)) return at;
    }
    return nullptr;
}

} // namespace

KeyboardFocus* KeyboardFocus::create(QQmlEngine*, QJSEngine*) {
    return new KeyboardFocus();
}

bool KeyboardFocus::moveToRow(QQuickItem* from, const QString& rowPrefix, bool forward) const {
    QQuickItem* const row = rowOf(from, rowPrefix);
    if (!row) return false;
    // The Tab order runs through every control once and then wraps; a row's first control is the
    // first met going forward, so backward the walk goes on to the start of the row found.
    QQuickItem* target = nullptr;
    QQuickItem* targetRow = nullptr;
    for (QQuickItem* at = from->nextItemInFocusChain(forward); at && at != from; at = at->nextItemInFocusChain(forward)) {
        QQuickItem* atRow = rowOf(at, rowPrefix);
        if (!atRow || atRow == row) {
            if (targetRow) break;
            continue;
        }
        if (targetRow && atRow != targetRow) break;
        targetRow = atRow;
        target = at;
        if (forward) break;
    }
    // The chain wraps at the window's end; the rows of a list run down.
    if (!target) return false;
    const qreal rowTop = row->mapToScene(QPointF(0, 0)).y();
    const qreal targetTop = targetRow->mapToScene(QPointF(0, 0)).y();
    if (forward ? targetTop <= rowTop : targetTop >= rowTop) return false;
    target->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

void KeyboardFocus::placeByIndex(QQuickItem* item) const {
    QQuickItem* const parent = item ? item->parentItem() : nullptr;
    const QVariant own = item ? item->property("index") : QVariant();
    if (!parent || !own.isValid()) return;
    // Before the sibling of the least index above its own (one the list has let go has none).
    QQuickItem* next = nullptr;
    int nextIndex = 0;
    for (QQuickItem* sibling : parent->childItems()) {
        const QVariant index = sibling->property("index");
        if (sibling == item || !index.isValid() || index.toInt() <= own.toInt()) continue;
        if (!next || index.toInt() < nextIndex) {
            next = sibling;
            nextIndex = index.toInt();
        }
    }
    if (next) item->stackBefore(next);
}

} // namespace veradon
