#include "shell/keyboard/PopupFocus.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include <QScopeGuard>

#include "shell/keyboard/OpenModals.hpp"
#include "shell/keyboard/RestingFocus.hpp"

namespace veradon {
namespace {

bool lies(const QQuickItem* item, const QQuickItem* within) {
    for (const QQuickItem* at = item; at; at = at->parentItem()) {
        if (at == within) return true;
    }
    return false;
}

// Whether `item` is one of the window's items now, found by its address alone: right after a popup
// of Qt's own (a file panel) was deleted, the window can still name a deleted item as its focus.
bool isDrawnIn(const QQuickWindow& window, const QQuickItem* item) {
    const std::function<bool(const QQuickItem*)> holds = [&](const QQuickItem* at) {
        if (at == item) return true;
        const QList<QQuickItem*> children = at->childItems();
        return std::any_of(children.begin(), children.end(), holds);
    };
    const QQuickItem* root = window.contentItem();
    while (root && root->parentItem()) root = root->parentItem();
    return item && root && holds(root);
}

// Whether the control can take the focus back in `window`.
bool canTakeFocus(const QQuickItem* item, const QQuickWindow* window) {
    return item && item->window() == window && item->isVisible() && item->isEnabled();
}

} // namespace

QList<PopupFocus*>& PopupFocus::shown() {
    static QList<PopupFocus*> list;
    return list;
}

PopupFocus::~PopupFocus() {
    if (shown().removeAll(this) > 0) OpenModals::modalsChanged();
}

bool PopupFocus::isAnyOpenIn(const QQuickWindow* window) {
    const QList<PopupFocus*>& open = shown();
    return window && std::any_of(open.begin(), open.end(), [window](const PopupFocus* popup) { return popup->window_ == window; });
}

QQuickItem* PopupFocus::popupItem(const QObject& popup) {
    const auto* content = popup.property("contentItem").value<QQuickItem*>();
    return content ? content->parentItem() : nullptr;
}

void PopupFocus::setPopup(QObject* popup) {
    if (popup_ == popup) return;
    if (popup_) disconnect(popup_, nullptr, this, nullptr);
    popup_ = popup;
    // Qt Quick's popup declares these signals; its class is not public, so they are reached by name.
    if (popup_) {
        connect(popup_, SIGNAL(aboutToShow()), this, SLOT(opening()));
        connect(popup_, SIGNAL(opened()), this, SLOT(opened()));
        connect(popup_, SIGNAL(closed()), this, SLOT(closed()));
    }
    emit popupChanged();
}

bool PopupFocus::isShown() const {
    const QQuickItem* item = popup_ ? popupItem(*popup_) : nullptr;
    return item && item->isVisible() && item->parentItem();
}

PopupFocus* PopupFocus::followOpen(QObject& popup, QQuickItem* openedFrom) {
    auto* focus = new PopupFocus(&popup);
    focus->setPopup(&popup);
    focus->begin(openedFrom);
    focus->opened();
    return focus;
}

void PopupFocus::opening() {
    const auto* parent = popup_ ? popup_->property("parent").value<QQuickItem*>() : nullptr;
    begin(parent && parent->window() ? parent->window()->activeFocusItem() : nullptr);
}

void PopupFocus::begin(QQuickItem* focused) {
    disconnect(opener_);
    const auto* parent = popup_ ? popup_->property("parent").value<QQuickItem*>() : nullptr;
    window_ = parent ? parent->window() : nullptr;
    // The focus fell off the control that opened the popup when that went disabled for a moment
    // (a button that waits for the list it changed), or it is on the item of the menu the popup was
    // chosen in: the popup opened from the window's last control.
    if (!focused || !focused->activeFocusOnTab() || RestingFocus::liesInMenu(focused)) {
        if (QQuickItem* last = RestingFocus::lastControlOf(window_)) focused = last;
    }
    before_ = window_ && focused && isDrawnIn(*window_, focused) ? focused : nullptr;
    // The popup it opens from, whose control (an alert's button) may go before that popup closes.
    from_ = nullptr;
    for (PopupFocus* other : shown()) {
        const QQuickItem* otherItem = other->popup_ ? popupItem(*other->popup_) : nullptr;
        if (other != this && otherItem && lies(before_, otherItem)) from_ = other;
    }
    shown().removeAll(this);
    shown().append(this);
    OpenModals::modalsChanged();
}

void PopupFocus::opened() {
    disconnect(guard_);
    if (!window_) return;
    // Queued: the focus moves while an item goes (a list's row made anew), and is not moved again
    // inside that move.
    guard_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, &PopupFocus::keepFocusOnTop, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &PopupFocus::keepFocusOnTop, Qt::QueuedConnection);
}

bool PopupFocus::liesInOrAbove(const QQuickItem* item) const {
    QQuickItem* own = popup_ ? popupItem(*popup_) : nullptr;
    QQuickItem* overlay = own ? own->parentItem() : nullptr;
    if (!overlay) return false;
    // The item of the window's overlay (a popup's) that holds `item`; none for the window's content.
    const QQuickItem* top = item;
    while (top && top->parentItem() != overlay) top = top->parentItem();
    if (!top) return false;
    if (top == own) return true;
    const QList<QQuickItem*> stacked = overlay->childItems();
    return top->z() > own->z() || (top->z() == own->z() && stacked.indexOf(top) > stacked.indexOf(own));
}

void PopupFocus::takeFocus() {
    if (QQuickItem* own = popup_ ? popupItem(*popup_) : nullptr) own->forceActiveFocus(Qt::PopupFocusReason);
}

void PopupFocus::keepFocusOnTop() {
    if (!window_ || !isShown()) return;
    // Only the shown popup on top of the window keeps the focus.
    for (auto it = shown().crbegin(); it != shown().crend(); ++it) {
        if ((*it)->window_ != window_ || !(*it)->isShown()) continue;
        if (*it != this) return;
        break;
    }
    QQuickItem* const focused = window_->activeFocusItem();
    if (!focused || !isDrawnIn(*window_, focused) || !liesInOrAbove(focused)) takeFocus();
}

void PopupFocus::closed() {
    disconnect(guard_);
    shown().removeAll(this);
    // Told once the focus has gone back, so that what waits for the modals to close moves it from there.
    const auto told = qScopeGuard([] { OpenModals::modalsChanged(); });
    const QPointer<QQuickItem> before = std::exchange(before_, nullptr);
    const QQuickItem* own = popup_ ? popupItem(*popup_) : nullptr;
    // A popup that opened from this one gives the focus back where this one opened from.
    for (PopupFocus* other : shown()) {
        if (other->from_ == this || !other->before_ || (own && lies(other->before_, own))) {
            other->before_ = before;
            other->from_ = from_;
        }
    }
    if (!window_) return;
    for (auto it = shown().crbegin(); it != shown().crend(); ++it) {
        if ((*it)->window_ != window_ || !(*it)->isShown()) continue;
        QQuickItem* const focused = window_->activeFocusItem();
        if (!focused || !isDrawnIn(*window_, focused) || !(*it)->liesInOrAbove(focused)) (*it)->takeFocus();
        return;
    }
    // A popup opened by a shortcut or a menu, where no control had the focus, leaves it with the
    // window's resting control as one whose control went.
    QQuickItem* target = canTakeFocus(before, window_) ? before.data() : nullptr;
    if (!target || !target->activeFocusOnTab()) {
        if (QQuickItem* resting = RestingFocus::of(window_)) target = resting;
    }
    if (target && !target->hasActiveFocus()) target->forceActiveFocus(Qt::PopupFocusReason);
    // The control it opened from is disabled while what the popup changed comes into place (a list
    // being rebuilt): it takes the focus back once it is enabled again, unless the focus moved on.
    if (before && before != target && before->window() == window_ && before->isVisible() && !before->isEnabled()) {
        waitForOpener(before, target);
    }
}

void PopupFocus::waitForOpener(QQuickItem* opener, QQuickItem* placed) {
    disconnect(opener_);
    const QPointer<QQuickItem> waiting(opener);
    const QPointer<QQuickItem> holder(placed);
    opener_ = connect(opener, &QQuickItem::enabledChanged, this, [this, waiting, holder] {
        if (!waiting || !waiting->isEnabled()) return;
        disconnect(opener_);
        QQuickItem* const focused = window_ ? window_->activeFocusItem() : nullptr;
        const bool untouched = holder ? focused == holder.data() : (!focused || !focused->activeFocusOnTab());
        if (untouched && waiting->isVisible() && !isAnyOpenIn(window_)) waiting->forceActiveFocus(Qt::PopupFocusReason);
    });
}

} // namespace veradon
