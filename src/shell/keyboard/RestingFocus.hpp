#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace veradon {

// The control of a window that takes the keyboard focus when a closing sheet or alert has no
// control to give it back to (the one it opened from is gone), for QML as
// `RestingFocus { item: startScanButton }` anywhere in the window.
class RestingFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
public:
    using QObject::QObject;
    ~RestingFocus() override;

    QQuickItem* item() const { return item_; }
    void setItem(QQuickItem* item);

    // The resting control of the window, when it has one that can take the focus now.
    static QQuickItem* of(const QQuickWindow* window);
    // The control (an item Tab reaches) of the window that had the keyboard focus last, while it
    // is there: where the focus was before it fell off a control that went disabled for a moment.
    static QQuickItem* lastControlOf(const QQuickWindow* window);
    // Whether the item lies in a menu, which the focus passes through on its way to a command: a
    // menu's item is never the control a popup opened from, nor the window's last control.
    static bool liesInMenu(const QQuickItem* item);

signals:
    void itemChanged();

private:
    static QList<RestingFocus*>& all();
    void follow(QQuickWindow* window);
    void focusMoved();

    QPointer<QQuickItem> item_;
    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> lastControl_;
    QMetaObject::Connection windowChange_;
    QMetaObject::Connection focusChange_;
};

} // namespace veradon
