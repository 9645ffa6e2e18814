#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace veradon {

// Moves the keyboard focus between the rows of a list with the arrow keys, for QML as the singleton
// `KeyboardFocus`: a row is an item whose objectName starts with a prefix ("assetRow_"), and the
// focus goes to the first control of the next (or previous) such row in the Tab order, across the
// cards that hold them; and keeps a list's delegates in the Tab order of their places.
class KeyboardFocus : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(KeyboardFocus)
    QML_SINGLETON
public:
    using QObject::QObject;
    static KeyboardFocus* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Gives the focus to the first control of the row after (or before) the row holding `from`;
    // false, leaving the focus, when there is none.
    Q_INVOKABLE bool moveToRow(QQuickItem* from, const QString& rowPrefix, bool forward) const;
    // Puts a list's delegate among its siblings in the order of their `index`, which the Tab order
    // then follows: a list adds a delegate it makes above the others (scrolling up) after them.
    Q_INVOKABLE void placeByIndex(QQuickItem* item) const;
};

} // namespace veradon
