#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace veradon {

// The text lookup for QML, as the singleton `L10n`. Every binding that shows a looked-up text passes
// `L10n.revision` as the last argument (`L10n.tr("Files", L10n.revision)`), so that a change of the
// language retranslates the windows at once.
class L10nBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    // The windows mirror their layout for a right-to-left language.
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY revisionChanged)
public:
    explicit L10nBridge(QObject* parent = nullptr);
    static L10nBridge* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    int revision() const;
    bool rightToLeft() const;
    // The text in the current language; `revision` only makes the binding depend on the language.
    Q_INVOKABLE QString tr(const QString& english, int revision = 0) const;
    // Looks the format text up and fills it with the arguments (texts, integers or reals).
    Q_INVOKABLE QString format(const QString& englishFormat, const QVariantList& arguments, int revision = 0) const;
    // A counted text (L10n::plural): the form for `count`, filled with the arguments, or with the
    // count alone when there are none: L10n.plural("%d file", "%d files", n, [], L10n.revision).
    Q_INVOKABLE QString plural(const QString& one, const QString& other, qint64 count, const QVariantList& arguments,
                               int revision = 0) const;

signals:
    void revisionChanged();
};

} // namespace veradon
