#include "shell/KeyboardScroll.hpp"

#include <algorithm>

#include <QKeyEvent>

namespace veradon {
namespace {

// One axis of a flickable: the names of its position, origin, extent and margins, and its view size.
struct Axis {
    const char* position;
    const char* origin;
    const char* extent;
    const char* leadingMargin;
    const char* trailingMargin;
    qreal view;
};

qreal real(const QQuickItem& item, const char* name) { return item.property(name).toReal(); }

// Whether the content along the axis is larger than the view.
bool overflows(const QQuickItem& item, const Axis& axis) {
    return real(item, axis.extent) + real(item, axis.leadingMargin) + real(item, axis.trailingMargin) > axis.view + 0.5;
}

// Moves the view along the axis to `wanted` (a position), kept within the content's ends.
bool scrollTo(QQuickItem& item, const Axis& axis, qreal wanted) {
    const qreal first = real(item, axis.origin) - real(item, axis.leadingMargin);
    const qreal last = std::max(first, real(item, axis.origin) + real(item, axis.extent) + real(item, axis.trailingMargin) - axis.view);
    const qreal to = std::clamp(wanted, first, last);
    if (qFuzzyCompare(to + 1, real(item, axis.position) + 1)) return false;
    item.setProperty(axis.position, to);
    return true;
}

} // namespace

void KeyboardScroll::setTarget(QQuickItem* target) {
    if (target_ == target) return;
    if (target_) target_->removeEventFilter(this);
    target_ = target;
    if (target_) {
        target_->setActiveFocusOnTab(true);
        target_->installEventFilter(this);
    }
    emit targetChanged();
}

bool KeyboardScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_ || event->type() != QEvent::KeyPress) return false;
    QQuickItem& item = *target_;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Axis vertical{"contentY", "originY", "contentHeight", "topMargin", "bottomMargin", item.height()};
    const Axis horizontal{"contentX", "originX", "contentWidth", "leftMargin", "rightMargin", item.width()};
    const bool acrossIsRightToLeft = item.property("effectiveLayoutDirection").toInt() == Qt::RightToLeft;
    const Axis* axis = overflows(item, vertical) ? &vertical : overflows(item, horizontal) ? &horizontal : nullptr;
    if (!axis) return false;
    const qreal at = real(item, axis->position);
    const qreal huge = 1e9;
    switch (key->key()) {
    case Qt::Key_Up:
        if (axis != &vertical) return false;
        scrollTo(item, *axis, at - kLine);
        return true;
    case Qt::Key_Down:
        if (axis != &vertical) return false;
        scrollTo(item, *axis, at + kLine);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (axis != &horizontal) return false;
        // Right to left, the start lies on the right: Left goes on, Right goes back.
        const bool forward = (key->key() == Qt::Key_Right) != acrossIsRightToLeft;
        scrollTo(item, *axis, at + (forward ? kLine : -kLine));
        return true;
    }
    case Qt::Key_PageUp:
        scrollTo(item, *axis, at - std::max(kLine, axis->view - kLine));
        return true;
    case Qt::Key_PageDown:
        scrollTo(item, *axis, at + std::max(kLine, axis->view - kLine));
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        // A list knows its end only once it has made the last rows: it places them itself. Right to
        // left, a row's start lies at its right end.
        const bool toEnd = key->key() == Qt::Key_End;
        if (QMetaObject::invokeMethod(&item, toEnd ? "positionViewAtEnd" : "positionViewAtBeginning")) return true;
        const bool towardsLarger = toEnd != (axis == &horizontal && acrossIsRightToLeft);
        scrollTo(item, *axis, towardsLarger ? huge : -huge);
        return true;
    }
    default:
        return false;
    }
}

} // namespace veradon
