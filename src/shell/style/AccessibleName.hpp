#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veradon::shell {

// Names for a screen reader an item that QML cannot name where it is declared: the item a popup
// draws in (which Qt makes itself) or a part that a control's style makes (a combo box's text
// field), for QML as `AccessibleName { target: sheet.contentItem.parent; name: sheet.title }`.
//
// Lives on the GUI thread.
class AccessibleName : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
public:
    using QObject::QObject;

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);
    QString name() const { return name_; }
    void setName(const QString& name);

signals:
    void targetChanged();
    void nameChanged();

private:
    void apply();

    QPointer<QQuickItem> target_;
    QString name_;
};

} // namespace veradon::shell
