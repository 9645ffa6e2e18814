#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QGuiApplication;
class QQuickItem;

namespace veradon::shell {

// Keeps the keyboard focus where the user acted when the views rebuild the control that had it: a
// tick, a Keep or a menu command changes what a list shows, its rows are made anew, and the control
// with the focus goes with the old row. The focus then passes to the new control of the same name,
// or, when that one cannot take it (a Keep button hidden once its file is kept), to the first control
// of the nearest named item that held the old one (the same row, then the same card), or else to the
// window's `RestingFocus`, with the focus reason the old control had, so its ring shows again.
//
// When a sheet, an alert or a panel window closes from the keyboard, the control the focus returns
// to shows its ring at once (as if reached by a key), not only after the next Tab; after a click it
// shows none.
//
// Lives on the GUI thread; one per application, as an event filter on it.
class FocusKeeper final : public QObject {
    Q_OBJECT
public:
    static void install(QGuiApplication& application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    // What is known of a control that lost the focus, to find its successor.
    struct Lost {
        QPointer<QQuickItem> item;
        QString name;
        QStringList holderNames;              // the named items that held it, innermost first
        QList<QPointer<QQuickItem>> holders;  // every item that held it, innermost first
        Qt::FocusReason reason = Qt::OtherFocusReason;
    };
    void restore(const Lost& lost);
    void showReturnedFocus(QQuickItem* item, Qt::FocusReason reason);

    bool lastInputWasKey_ = false;
};

} // namespace veradon::shell
