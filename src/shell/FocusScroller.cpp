/*
 * Scrolls a control that gains the focus into view, in every flickable around it. One filter on
 * the application watches focus events, drops those from a mouse click or a window activation, and
 * hands the item on; the walk up its parents then shifts each view along both axes. Events are
 * only observed, so they reach their receivers as before.
 */
#include "shell/FocusScroller.hpp"

#include <algorithm>

#include <QFocusEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace veradon::shell {
namespace {

// Room kept around the control for the ring drawn just outside its edge.
constexpr qreal kRingRoom = 6;

// Property names, read and set through the meta-object, let one function serve both directions.
struct Axis {
    const char* position;
    const char* origin;
    const char* extent;
    const char* leadingMargin;
    const char* trailingMargin;
};
constexpr Axis kVertical{"contentY", "originY", "contentHeight", "topMargin", "bottomMargin"};
constexpr Axis kHorizontal{"contentX", "originX", "contentWidth", "leftMargin", "rightMargin"};

// Moves `view` along one axis the least that shows [start, end] (view coordinates) in a view of
// `size`, keeping the position within the content.
void scrollAxis(QQuickItem& view, const Axis& axis, qreal start, qreal end, qreal size) {
    // In a view of 100, an item at 120 to 150 gives 50. One at 10 to 150 does not fit: 50 would
    // push its start to -40, so the start wins and the shift is 10.
    qreal by = 0;
    if (end > size) by = end - size;
    if (start - by < 0) by = start;
    if (by == 0) return;
    const qreal origin = view.property(axis.origin).toReal();
    const qreal first = origin - view.property(axis.leadingMargin).toReal();
    // Content shorter than the view would put the last position before the first; std::clamp needs
    // them in order.
    const qreal last = std::max(first, origin + view.property(axis.extent).toReal() +
                                           view.property(axis.trailingMargin).toReal() - size);
    view.setProperty(axis.position, std::clamp(view.property(axis.position).toReal() + by, first, last));
}

bool scrollsToFocus(Qt::FocusReason reason) {
    return reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason;
}

} // namespace

void FocusScroller::install(QGuiApplication& application) {
    application.installEventFilter(new FocusScroller(&application));
}

void FocusScroller::bringIntoView(QQuickItem& item) {
    for (QQuickItem* view = item.parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable")) continue;
        // Mapped anew for each view, so an outer one works with where the inner one has just put
        // the item.
        const QRectF rect = item.mapRectToItem(view, QRectF(0, 0, item.width(), item.height()))
                                .adjusted(-kRingRoom, -kRingRoom, kRingRoom, kRingRoom);
        scrollAxis(*view, kVertical, rect.top(), rect.bottom(), view->height());
        scrollAxis(*view, kHorizontal, rect.left(), rect.right(), view->width());
    }
}

bool FocusScroller::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn) return false;
    auto* item = qobject_cast<QQuickItem*>(watched);
    if (!item || !item->window() || item->window()->activeFocusItem() != item) return false;
    if (scrollsToFocus(static_cast<QFocusEvent*>(event)->reason())) bringIntoView(*item);
    return false;
}

} // namespace veradon::shell
