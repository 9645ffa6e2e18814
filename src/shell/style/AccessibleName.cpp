#include "AccessibleName.hpp"

#include <QQmlContext>
#include <QQmlProperty>

namespace veradon::shell {

void AccessibleName::setTarget(QQuickItem* target) {
    if (target_ == target) return;
    target_ = target;
    apply();
    emit targetChanged();
}

void AccessibleName::setName(const QString& name) {
    if (name_ == name) return;
    name_ = name;
    apply();
    emit nameChanged();
}

void AccessibleName::apply() {
    // The attached property is found through the imports of the file that declares this object.
    QQmlContext* context = qmlContext(this);
    if (!target_ || !context) return;
    QQmlProperty(target_, QStringLiteral("Accessible.name"), context).write(name_);
}

} // namespace veradon::shell
