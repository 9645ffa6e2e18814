#pragma once

// What a screen reader finds in a window: the accessible elements below it, walked as the desktop's
// accessibility bridge walks them (Qt serves these same interfaces over AT-SPI).

#include <functional>

#include <QAccessible>
#include <QQuickWindow>
#include <QStringList>

#include "shell/QmlHarness.hpp"

namespace veradon::test {

// The names of the shown elements below the window, depth first. Controls join the tree only while
// assistive technology is active, so the walk first tells the items that exist now that it is.
inline QStringList accessibleNames(QQuickWindow* window) {
    QAccessible::setActive(true);
    QmlHarness::settle();
    QStringList names;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node || !node->isValid() || node->state().invisible) return;
        if (const QString name = node->text(QAccessible::Name); !name.isEmpty()) names.append(name);
        for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return names;
}

} // namespace veradon::test
