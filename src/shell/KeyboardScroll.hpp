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
// every row of a list that shows only some, where no row takes the focus itself.
//
// Lives on the GUI thread.
class KeyboardScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
public:
    using QObject::QObject;

    // The height of a line the arrows move by.
    static constexpr qreal kLine = 40;

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);

signals:
    void targetChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> target_;
};

} // namespace veradon
