#include "shell/keyboard/RestingFocus.hpp"

namespace veradon {

QList<RestingFocus*>& RestingFocus::all() {
    static QList<RestingFocus*> list;
    return list;
}

RestingFocus::~RestingFocus() { all().removeAll(this); }

void RestingFocus::setItem(QQuickItem* item) {
    if (item_ == item) return;
    item_ = item;
    all().removeAll(this);
    if (item_) all().append(this);
    emit itemChanged();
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
