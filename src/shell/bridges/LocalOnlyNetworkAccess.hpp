#pragma once

#include <QQmlNetworkAccessManagerFactory>

namespace veradon::shell {

// The network access of a QML engine that never leaves the computer. Everything a view loads through
// the engine (an Image's source, a picture inside rich text, a script's request) goes through the
// managers made here: a local resource (qrc:, file:, data:) loads as before, and any other address
// fails at once without opening a connection. Text taken from the user's files can therefore never
// make a view fetch a web address. Stateless, so `create` is safe from the engine's loader threads.
class LocalOnlyNetworkAccess final : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager* create(QObject* parent) override;

    // Whether a manager of this factory would load `url` at all.
    static bool isLocal(const QUrl& url);
};

} // namespace veradon::shell
