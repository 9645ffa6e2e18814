/*
 * Turns key presses on the target into scrolling. An event filter moves along with the target
 * property; for each press it picks the axis to scroll, works out a new position from the current
 * one and consumes the key. A key that does not fit that axis is left to the target.
 */
#include "shell/KeyboardScroll.hpp"

#include <algorithm>

#include <QKeyEvent>

#include "shell/FlickableAxis.hpp"

namespace veradon {

void KeyboardScroll::setTarget(QQuickItem* target) {
    if (target_ == target) return;
    // The pointer is null before the first target and again once a target has been destroyed.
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
    using shell::FlickableAxis;
    const FlickableAxis& vertical = FlickableAxis::vertical;
    const FlickableAxis& horizontal = FlickableAxis::horizontal;
    const bool acrossIsRightToLeft = item.property("effectiveLayoutDirection").toInt() == Qt::RightToLeft;
    // Horizontal scrolling gets its turn only when nothing overflows vertically; when neither
    // does, the key passes through.
    const FlickableAxis* axis = vertical.overflows(item) ? &vertical : horizontal.overflows(item) ? &horizontal : nullptr;
    if (!axis) return false;
    const qreal at = axis->at(item);
    // A page keeps one line of the old view in sight: 600 gives a step of 560. A view of 60 would
    // leave 20, so the step is held at 40.
    const qreal page = std::max(kLine, axis->viewSize(item) - kLine);
    const qreal huge = 1e9;
    // Modifiers are not looked at, so Ctrl+Home acts as Home.
    switch (key->key()) {
    case Qt::Key_Up:
        if (axis != &vertical) return false;
        axis->moveTo(item, at - kLine);
        return true;
    case Qt::Key_Down:
        if (axis != &vertical) return false;
        axis->moveTo(item, at + kLine);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (axis != &horizontal) return false;
        // Right to left, the start lies on the right: Left goes on, Right goes back.
        const bool forward = (key->key() == Qt::Key_Right) != acrossIsRightToLeft;
        axis->moveTo(item, at + (forward ? kLine : -kLine));
        return true;
    }
    case Qt::Key_PageUp:
        axis->moveTo(item, at - page);
        return true;
    case Qt::Key_PageDown:
        axis->moveTo(item, at + page);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        // A list knows its end only once it has made the last rows: it places them itself. Right to
        // left, a row's start lies at its right end.
        const bool toEnd = key->key() == Qt::Key_End;
        // The call fails on a target without such a method, a plain Flickable for one, and the
        // position is then set directly.
        if (QMetaObject::invokeMethod(&item, toEnd ? "positionViewAtEnd" : "positionViewAtBeginning")) return true;
        const bool towardsLarger = toEnd != (axis == &horizontal && acrossIsRightToLeft);
        axis->moveTo(item, towardsLarger ? huge : -huge);
        return true;
    }
    default:
        return false;
    }
}

} // namespace veradon
