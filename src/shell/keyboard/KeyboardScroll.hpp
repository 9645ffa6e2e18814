#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veradon {

// Scrolls a list, a grid or a pane from the keyboard, for QML as `KeyboardScroll { target: list }`:
// the target takes the Tab focus, and while it has it the arrows move it by a line, Page Up and
// Page Down by a page, Home and End (also with Ctrl) to either end, along the axis it overflows on
// (the vertical one first). Keys it has no use for go on to its parents. A keyboard user so reaches
// every row of a list that shows only some, where no row takes the focus itself. A click on the
// target where nothing inside takes it (a row) gives it the keys too.
//
// `control`, when given, takes the Tab focus and the keys in the target's place: a control draws
// its focus ring by `visualFocus`, which a list or a pane has not (`Control { contentItem: list }`).
//
// `step`, when given, is the size of each of the equal rows or columns the target lists (spacing
// included): the arrows then move by one, Page Up and Page Down by as many whole ones as the view
// shows less one (at least one), so a view that starts on one's edge comes to rest on one's edge.
//
// Lives on the GUI thread.
class KeyboardScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QQuickItem* control READ control WRITE setControl NOTIFY controlChanged)
    Q_PROPERTY(qreal step READ step WRITE setStep NOTIFY stepChanged)
public:
    using QObject::QObject;

    // The height of a line the arrows move by.
    static constexpr qreal kLine = 40;

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);
    QQuickItem* control() const { return control_; }
    void setControl(QQuickItem* control);
    qreal step() const { return step_; }
    void setStep(qreal step);

signals:
    void targetChanged();
    void controlChanged();
    void stepChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The item that takes the focus and the keys: the control, else the target.
    QQuickItem* keySource() const { return control_ ? control_.data() : target_.data(); }
    // Moves the focus and the key watch from `before` to the item that now takes them.
    void changeKeySource(QQuickItem* before);

    QPointer<QQuickItem> target_;
    QPointer<QQuickItem> control_;
    qreal step_ = 0;
};

} // namespace veradon
