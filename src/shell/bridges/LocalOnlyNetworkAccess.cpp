#include "shell/bridges/LocalOnlyNetworkAccess.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace veradon::shell {

namespace {

// Turns a request for anything but a local resource into one for a scheme no manager handles: its
// reply finishes with an error and no connection is made.
class LocalOnlyNetworkAccessManager final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override {
        if (LocalOnlyNetworkAccess::isLocal(request.url())) {
            return QNetworkAccessManager::createRequest(operation, request, outgoingData);
        }
        return QNetworkAccessManager::createRequest(operation, QNetworkRequest(QUrl(QStringLiteral("refused:"))),
                                                    outgoingData);
    }
};

} // namespace

QNetworkAccessManager* LocalOnlyNetworkAccess::create(QObject* parent) {
    return new LocalOnlyNetworkAccessManager(parent);
}

bool LocalOnlyNetworkAccess::isLocal(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("file") || scheme == QLatin1String("data");
}

} // namespace veradon::shell
