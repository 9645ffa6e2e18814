#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veradon::shell {

// Declared inside an item, makes the text items that item makes for itself draw their text as
// written: each text child, present or made later, gets plain text as its format before it is given
// a text. For controls whose text item is made inside Qt (the icon and text of a button) and so
// cannot be declared with a format.
class TextAsWritten : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    using QObject::QObject;

    void classBegin() override { watch(); }
    void componentComplete() override { watch(); }

private:
    void watch();
    void applyToChildren();

    QQuickItem* m_item = nullptr;
};

} // namespace veradon::shell
