/*
 * Keeps one list of the instances that have an item and answers both window lookups from its end,
 * so the latest entry that fits wins. Each instance follows its item from window to window and
 * notes, at every focus change there, the last control Tab reaches outside a menu.
 */
#include "shell/keyboard/RestingFocus.hpp"

namespace veradon {

QList<RestingFocus*>& RestingFocus::all() {
    static QList<RestingFocus*> list;
    return list;
}

RestingFocus::~RestingFocus() { all().removeAll(this); }

// Setting another item moves the instance to the end of the list: with A then B listed, a new item
// for A gives B, A, and A is asked first.
void RestingFocus::setItem(QQuickItem* item) {
    if (item_ == item) return;
    disconnect(windowChange_);
    item_ = item;
    all().removeAll(this);
    if (item_) {
        all().append(this);
        windowChange_ = connect(item_, &QQuickItem::windowChanged, this, &RestingFocus::follow);
    }
    // An item already in a window sends no windowChanged for it, so the first window is passed by
    // hand.
    follow(item_ ? item_->window() : nullptr);
    emit itemChanged();
}

void RestingFocus::follow(QQuickWindow* window) {
    if (window_ == window) return;
    disconnect(focusChange_);
    window_ = window;
    if (window_) focusChange_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, &RestingFocus::focusMoved);
    focusMoved();
}

void RestingFocus::focusMoved() {
    QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
    // A null focus or a menu's item leaves the earlier control remembered.
    if (focused && focused->activeFocusOnTab() && !liesInMenu(focused)) lastControl_ = focused;
}

bool RestingFocus::liesInMenu(const QQuickItem* item) {
    // A popup draws in an item of its own, whose object parent is the popup.
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (at->inherits("QQuickPopupItem") && at->parent() && at->parent()->inherits("QQuickMenu")) return true;
    }
    return false;
}

QQuickItem* RestingFocus::lastControlOf(const QQuickWindow* window) {
    if (!window) return nullptr;
    for (auto it = all().crbegin(); it != all().crend(); ++it) {
        if ((*it)->window_ == window && (*it)->lastControl_ && (*it)->lastControl_->window() == window) return (*it)->lastControl_;
    }
    return nullptr;
}

QQuickItem* RestingFocus::of(const QQuickWindow* window) {
    if (!window) return nullptr;
    // The one given last wins, as a window made anew replaces its content.
    for (auto it = all().crbegin(); it != all().crend(); ++it) {
        QQuickItem* item = (*it)->item_;
        if (item && item->window() == window && item->isVisible() && item->isEnabled()) return item;
    }
    return nullptr;
}

} // namespace veradon
