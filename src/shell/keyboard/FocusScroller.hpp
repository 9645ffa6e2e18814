#pragma once

#include <QObject>

class QGuiApplication;
class QQuickItem;

namespace veradon::shell {

// Brings the control that takes the keyboard focus into view: every list and pane that holds it
// (innermost first) scrolls the least that shows it whole, with a little room for its focus ring,
// or its leading edges when it is larger than the view. A click gives the focus to a control that is
// already in view, and a window that becomes active gives it back to the control it had, so neither
// scrolls anything.
//
// Lives on the GUI thread; one per application, as an event filter on it.
class FocusScroller final : public QObject {
    Q_OBJECT
public:
    static void install(QGuiApplication& application);

    // Scrolls the flickables that hold `item` so that it shows.
    static void bringIntoView(QQuickItem& item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace veradon::shell
