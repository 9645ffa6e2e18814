#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace veradon {

// The locale and layout direction of every window's content, for QML as the singleton
// `SceneEnvironment`: from the stored language, the system's for the system choice. Bindings pass
// `L10n.revision` so that a language change re-lays the windows out. `reduceMotion` is the
// desktop's reduce-motion preference (or its override), for every window that animates.
class SceneEnvironment : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SceneEnvironment)
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion CONSTANT)
public:
    using QObject::QObject;
    static SceneEnvironment* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    Q_INVOKABLE bool isRightToLeft(int revision = 0) const;
    Q_INVOKABLE QString localeName(int revision = 0) const;
    bool reduceMotion() const;
};

} // namespace veradon
