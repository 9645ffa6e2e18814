#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace veradon {

// The keyboard focus of a modal sheet or alert, for QML as `PopupFocus { popup: sheet }` inside it.
// The popup that opened last and lies on top has the focus, and no key reaches a control under it:
// a control below that takes the focus while the popup is open gives it back to the popup at once.
// When the popup closes, the focus goes to the popup still open on top, if any; else to the control
// that had it when the popup opened, or, when the popup had opened from another popup (an alert's
// button that opened a sheet), to the control that the first one opened from. Where that control is
// gone or hidden by then, or no control had the focus (a shortcut opened the popup), the focus goes
// to the window's `RestingFocus`; where it is disabled for a moment (a button waiting for the list it
// changed), the resting control holds the focus until it is enabled again. A popup opened by a
// control that lost the focus as it went disabled opened from that control (the window's last).
//
// Lives on the GUI thread.
class PopupFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* popup READ popup WRITE setPopup NOTIFY popupChanged)
public:
    using QObject::QObject;
    ~PopupFocus() override;

    QObject* popup() const { return popup_; }
    void setPopup(QObject* popup);

    // Keeps the focus in a popup that Qt made and opened itself (Qt's own file panel), from now until
    // it closes, as if it had opened from `openedFrom` (the item that had the focus before it).
    // Owned by the popup.
    static PopupFocus* followOpen(QObject& popup, QQuickItem* openedFrom);

    // The item a Qt Quick popup draws in (its content's parent), or null.
    static QQuickItem* popupItem(const QObject& popup);
    // Whether a popup with a PopupFocus is open (from the moment it is about to show until it has
    // closed) over `window`.
    static bool isAnyOpenIn(const QQuickWindow* window);

signals:
    void popupChanged();

private slots:
    void opening();
    void opened();
    void closed();

private:
    // Counts the popup as open from the moment it is about to show, opened from `focused`.
    void begin(QQuickItem* focused);
    void keepFocusOnTop();
    void takeFocus();
    // Gives `opener` the focus once it is enabled, while the focus stays on `placed` meanwhile.
    void waitForOpener(QQuickItem* opener, QQuickItem* placed);
    // Whether `item` lies in this popup or in a popup drawn above it (a menu opened from it).
    bool liesInOrAbove(const QQuickItem* item) const;
    bool isShown() const;
    // The open popups' focus keepers, in the order they opened.
    static QList<PopupFocus*>& shown();

    QPointer<QObject> popup_;
    QPointer<QQuickItem> before_;
    QPointer<PopupFocus> from_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection guard_;
    QMetaObject::Connection opener_;
};

} // namespace veradon
