#include "shell/keyboard/FocusKeeper.hpp"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include "shell/keyboard/RestingFocus.hpp"

namespace veradon::shell {
namespace {

bool isInScene(const QQuickItem* item) {
    return item && item->window() && item->isVisible() && item->isEnabled();
}

// Whether the item takes the focus from the keyboard now.
bool takesFocus(const QQuickItem* item) {
    return isInScene(item) && item->activeFocusOnTab();
}

QQuickItem* findNamed(QQuickItem* below, const QString& name) {
    if (!below) return nullptr;
    if (below->objectName() == name) return below;
    for (QQuickItem* child : below->childItems()) {
        if (QQuickItem* found = findNamed(child, name)) return found;
    }
    return nullptr;
}

// The first item below `below` that takes the keyboard focus, in the order of its children.
QQuickItem* firstTakingFocus(QQuickItem* below) {
    if (!below || !below->isVisible()) return nullptr;
    for (QQuickItem* child : below->childItems()) {
        if (takesFocus(child)) return child;
        if (QQuickItem* found = firstTakingFocus(child)) return found;
    }
    return nullptr;
}

// The focus reason a control shows: a Control's own (its ring follows it); a keyboard reason for an
// item that has none.
Qt::FocusReason shownReason(const QQuickItem* item) {
    const QVariant reason = item->property("focusReason");
    return reason.isValid() ? static_cast<Qt::FocusReason>(reason.toInt()) : Qt::TabFocusReason;
}

} // namespace

void FocusKeeper::install(QGuiApplication& application) {
    application.installEventFilter(new FocusKeeper(&application));
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        lastInputWasKey_ = true;
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        lastInputWasKey_ = false;
        return false;
    case QEvent::FocusIn:
        showReturnedFocus(qobject_cast<QQuickItem*>(watched), static_cast<QFocusEvent*>(event)->reason());
        return false;
    case QEvent::FocusOut:
        break;
    default:
        return false;
    }
    auto* item = qobject_cast<QQuickItem*>(watched);
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // A click elsewhere, another window or a popup took the focus: the user moved it.
    if (!item || item->objectName().isEmpty() || reason == Qt::MouseFocusReason ||
        reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::TabFocusReason ||
        reason == Qt::BacktabFocusReason) {
        return false;
    }
    Lost lost{item, item->objectName(), {}, {}, shownReason(item)};
    for (QQuickItem* holder = item->parentItem(); holder; holder = holder->parentItem()) {
        lost.holders.append(holder);
        if (!holder->objectName().isEmpty()) lost.holderNames.append(holder->objectName());
    }
    // The old control leaves the scene first; its successor is made in the same pass.
    QTimer::singleShot(0, this, [this, lost] { restore(lost); });
    return false;
}

void FocusKeeper::showReturnedFocus(QQuickItem* item, Qt::FocusReason reason) {
    // The focus comes back from a closed sheet, alert or panel window; a control learns the reason
    // after this event, so it is replaced once the event is through.
    if (!item || !lastInputWasKey_ || (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)) return;
    if (!item->property("focusReason").isValid()) return;
    QTimer::singleShot(0, item, [item] {
        const auto now = static_cast<Qt::FocusReason>(item->property("focusReason").toInt());
        if (item->hasActiveFocus() && (now == Qt::PopupFocusReason || now == Qt::ActiveWindowFocusReason)) {
            item->setProperty("focusReason", int(Qt::ShortcutFocusReason));
        }
    });
}

void FocusKeeper::restore(const Lost& lost) {
    if (isInScene(lost.item)) return; // still there: the focus went elsewhere on purpose
    // The nearest holder still in the scene bounds the search; its window is where the focus was.
    QQuickItem* scope = nullptr;
    for (const auto& holder : lost.holders) {
        if (holder && holder->window()) {
            scope = holder;
            break;
        }
    }
    if (!scope) return;
    QQuickWindow* window = scope->window();
    // Only a focus that fell to no control (the window or a list holding the old one) is moved.
    if (QQuickItem* now = window->activeFocusItem(); now && now->activeFocusOnTab()) return;
    QQuickItem* target = findNamed(scope, lost.name);
    for (qsizetype i = 0; !takesFocus(target) && i < lost.holderNames.size(); ++i) {
        target = firstTakingFocus(findNamed(scope, lost.holderNames[i]));
    }
    if (takesFocus(target)) {
        target->forceActiveFocus(lost.reason);
    } else if (QQuickItem* resting = RestingFocus::of(window)) {
        // Nothing of the old control's kind is left (a whole screen went): the window's resting control.
        resting->forceActiveFocus(lost.reason);
    }
}

} // namespace veradon::shell
