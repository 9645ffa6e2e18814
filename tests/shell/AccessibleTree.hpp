#pragma once

// What a screen reader finds in a window: the accessible elements below it, walked as the desktop's
// accessibility bridge walks them (Qt serves these same interfaces over AT-SPI).

#include <functional>
#include <vector>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include "shell/QmlHarness.hpp"

namespace veradon::test {

// What a screen reader finds of one element: its name, role and states.
struct AccessibleNode {
    QString name;
    QAccessible::Role role = QAccessible::NoRole;
    QAccessible::State state;
    QString description;
};

inline AccessibleNode accessibleNodeOf(QAccessibleInterface* node) {
    return {node->text(QAccessible::Name), node->role(), node->state(), node->text(QAccessible::Description)};
}

// The shown elements below the window, depth first. Controls join the tree only while assistive
// technology is active, so the walk first tells the items that exist now that it is.
inline std::vector<AccessibleNode> accessibleNodes(QQuickWindow* window) {
    QAccessible::setActive(true);
    QmlHarness::settle();
    std::vector<AccessibleNode> nodes;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node || !node->isValid() || node->state().invisible) return;
        nodes.push_back(accessibleNodeOf(node));
        for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return nodes;
}

// The names of the shown elements below the window, depth first.
inline QStringList accessibleNames(QQuickWindow* window) {
    QStringList names;
    for (const auto& node : accessibleNodes(window)) {
        if (!node.name.isEmpty()) names.append(node.name);
    }
    return names;
}

// The first shown element named so, or a node without a role.
inline AccessibleNode accessibleNamed(QQuickWindow* window, const QString& name) {
    for (const auto& node : accessibleNodes(window)) {
        if (node.name == name) return node;
    }
    return {};
}

// What a screen reader finds of one item, or a node without a role when the item is none.
inline AccessibleNode accessibleNodeOf(QQuickItem* item) {
    QAccessible::setActive(true);
    QmlHarness::settle();
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return node && node->isValid() ? accessibleNodeOf(node) : AccessibleNode{};
}

} // namespace veradon::test
