#include "shell/keyboard/FocusScroller.hpp"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "shell/keyboard/FlickableAxis.hpp"

namespace veradon::shell {
namespace {

// Room kept around the control for the ring drawn just outside its edge.
constexpr qreal kRingRoom = 6;

// Moves `view` along one axis the least that shows [start, end] (view coordinates), keeping the
// position within the content.
void scrollAxis(QQuickItem& view, const FlickableAxis& axis, qreal start, qreal end) {
    qreal by = 0;
    if (end > axis.viewSize(view)) by = end - axis.viewSize(view);
    if (start - by < 0) by = start;
    if (by != 0) axis.moveTo(view, axis.at(view) + by);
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
        const QRectF rect = item.mapRectToItem(view, QRectF(0, 0, item.width(), item.height()))
                                .adjusted(-kRingRoom, -kRingRoom, kRingRoom, kRingRoom);
        scrollAxis(*view, FlickableAxis::vertical, rect.top(), rect.bottom());
        scrollAxis(*view, FlickableAxis::horizontal, rect.left(), rect.right());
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
