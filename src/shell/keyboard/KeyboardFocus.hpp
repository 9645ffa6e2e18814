#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace veradon {

// Keeps a list's delegates in the Tab order of their places, and tells how an item got the focus,
// for QML as the singleton `KeyboardFocus`.
class KeyboardFocus : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(KeyboardFocus)
    QML_SINGLETON
public:
    using QObject::QObject;
    static KeyboardFocus* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Puts a list's delegate among its siblings in the order of their `index`, which the Tab order
    // then follows: a list adds a delegate it makes above the others (scrolling up) after them.
    Q_INVOKABLE void placeByIndex(QQuickItem* item) const;
    // How `item` got the keyboard focus, as a Qt::FocusReason; a control knows it, any other item
    // gives Qt::OtherFocusReason.
    Q_INVOKABLE int focusReason(QQuickItem* item) const;
};

} // namespace veradon
