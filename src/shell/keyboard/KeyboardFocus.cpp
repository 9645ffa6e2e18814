/*
 * Works on the `index` and `focusReason` properties that items carry at run time, so an item
 * without them is left in place or gets a default.
 */
#include "shell/keyboard/KeyboardFocus.hpp"

#include <QQuickItem>

namespace veradon {

KeyboardFocus* KeyboardFocus::create(QQmlEngine*, QJSEngine*) {
    return new KeyboardFocus();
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
        // With own index 2 and siblings 5, 3 and 4 this settles on 3; nextIndex means nothing
        // until next is set.
        if (!next || index.toInt() < nextIndex) {
            next = sibling;
            nextIndex = index.toInt();
        }
    }
    // With no higher index among the siblings the item keeps its place.
    if (next) item->stackBefore(next);
}

int KeyboardFocus::focusReason(QQuickItem* item) const {
    const QVariant reason = item ? item->property("focusReason") : QVariant();
    return reason.isValid() ? reason.toInt() : Qt::OtherFocusReason;
}

} // namespace veradon
