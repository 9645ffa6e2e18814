#include "shell/keyboard/KeyboardScroll.hpp"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>

#include "shell/keyboard/FlickableAxis.hpp"

namespace veradon {

void KeyboardScroll::setTarget(QQuickItem* target) {
    if (target_ == target) return;
    QQuickItem* const before = keySource();
    // The target is watched for clicks also where a control takes the keys in its place.
    if (target_ && target_ != before) target_->removeEventFilter(this);
    target_ = target;
    changeKeySource(before);
    if (target_) target_->installEventFilter(this);
    emit targetChanged();
}

void KeyboardScroll::setControl(QQuickItem* control) {
    if (control_ == control) return;
    QQuickItem* const before = keySource();
    control_ = control;
    changeKeySource(before);
    emit controlChanged();
}

void KeyboardScroll::setStep(qreal step) {
    if (step_ == step) return;
    step_ = step;
    emit stepChanged();
}

void KeyboardScroll::changeKeySource(QQuickItem* before) {
    QQuickItem* const now = keySource();
    if (before == now) return;
    if (before) {
        if (before != target_) before->removeEventFilter(this);
        before->setActiveFocusOnTab(false);
    }
    if (now) {
        now->setActiveFocusOnTab(true);
        now->installEventFilter(this);
    }
}

bool KeyboardScroll::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && target_ && watched == target_) {
        // A click on what the view shows (a row that takes no focus) gives it the keys, without a ring.
        if (QQuickItem* source = keySource(); source->isEnabled() && !source->hasActiveFocus()) {
            source->forceActiveFocus(Qt::MouseFocusReason);
        }
        return false;
    }
    if (!target_ || watched != keySource() || event->type() != QEvent::KeyPress) return false;
    QQuickItem& item = *target_;
    const auto* key = static_cast<QKeyEvent*>(event);
    using shell::FlickableAxis;
    const FlickableAxis& vertical = FlickableAxis::vertical;
    const FlickableAxis& horizontal = FlickableAxis::horizontal;
    const bool acrossIsRightToLeft = item.property("effectiveLayoutDirection").toInt() == Qt::RightToLeft;
    const FlickableAxis* axis = vertical.overflows(item) ? &vertical : horizontal.overflows(item) ? &horizontal : nullptr;
    if (!axis) return false;
    const qreal at = axis->at(item);
    // Right to left a row starts at its right end: going on along it goes towards smaller positions.
    const qreal onwards = axis == &horizontal && acrossIsRightToLeft ? -1 : 1;
    const qreal line = step_ > 0 ? step_ : kLine;
    const qreal view = axis->viewSize(item);
    // A page is the view less a line; of equal rows or columns, the whole ones the view shows less one.
    const qreal pageSize = step_ > 0 ? line * std::max(1.0, std::round((view - line) / line)) : std::max(kLine, view - kLine);
    const qreal page = onwards * pageSize;
    const qreal huge = 1e9;
    switch (key->key()) {
    case Qt::Key_Up:
        if (axis != &vertical) return false;
        axis->moveTo(item, at - line);
        return true;
    case Qt::Key_Down:
        if (axis != &vertical) return false;
        axis->moveTo(item, at + line);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // An arrow shows more of what lies the way it points, in either direction.
        if (axis != &horizontal) return false;
        axis->moveTo(item, at + (key->key() == Qt::Key_Right ? line : -line));
        return true;
    case Qt::Key_PageUp:
        axis->moveTo(item, at - page);
        return true;
    case Qt::Key_PageDown:
        axis->moveTo(item, at + page);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End: {
        // A list knows its end only once it has made the last rows: it places them itself.
        const bool toEnd = key->key() == Qt::Key_End;
        if (QMetaObject::invokeMethod(&item, toEnd ? "positionViewAtEnd" : "positionViewAtBeginning")) return true;
        axis->moveTo(item, (toEnd ? huge : -huge) * onwards);
        return true;
    }
    default:
        return false;
    }
}

} // namespace veradon
