/*
 * Makes a blocking fetch out of Qt's asynchronous reply: a local event loop runs until the reply
 * finishes, and the body goes to the sink piece by piece on the calling thread. A refused
 * redirect, an exception of the sink or a cancellation is kept in `failure`, aborts the reply and
 * is thrown again after the loop.
 */
#include "app/update/NetworkUpdateTransport.hpp"

#include <exception>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "app/update/UpdateError.hpp"
#include "core/base/Localization.hpp"
#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

namespace {

UpdateError transferFailed() {
    return UpdateError(UpdateError::Code::transferFailed,
                       L10n::tr("An error occurred while downloading the update. Please try again later."));
}

} // namespace

void NetworkUpdateTransport::get(const HttpsURL& address, const BodySink& sink) {
    cancellation::checkCancellation();
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(address.text()), QUrl::StrictMode));
    // With this policy Qt holds each redirect until `redirectAllowed` is emitted, which leaves the
    // decision to the slot below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(static_cast<int>(idleTimeout_.count()));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Veradon"));

    // The access object is the reply's parent and frees it on every way out.
    QNetworkReply* reply = network.get(request);
    std::exception_ptr failure;
    const auto fail = [&](std::exception_ptr error) {
        // The first failure stays, so nothing that follows the abort can hide its cause.
        if (!failure) failure = std::move(error);
        reply->abort();
    };
    const auto pass = [&] {
        if (failure || !reply->isOpen()) return;
        const QByteArray bytes = reply->readAll();
        if (bytes.isEmpty()) return;
        try {
            sink(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
        } catch (...) {
            // An exception must not unwind through Qt's signal delivery, so it leaves the slot as
            // a pointer.
            fail(std::current_exception());
        }
    };

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        // Qt has already lower-cased the scheme; anything but https ends the transfer.
        if (HttpsURL::parse(target.toString(QUrl::FullyEncoded).toStdString())) {
            emit reply->redirectAllowed();
        } else {
            fail(std::make_exception_ptr(transferFailed()));
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, pass);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer cancellationPoll;
    QObject::connect(&cancellationPoll, &QTimer::timeout, reply, [&] {
        if (cancellation::isCancelled()) fail(std::make_exception_ptr(CancellationError()));
    });
    cancellationPoll.start(100);
    // A reply that has already finished will not send `finished` again, and the loop would never
    // quit.
    if (!reply->isFinished()) loop.exec();
    cancellationPoll.stop();
    // Hands over what was still buffered at the end.
    pass();
    const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // What the sink got counts only if `get` returns normally, since the status is judged after
    // the body was passed on.
    const bool succeeded = reply->error() == QNetworkReply::NoError && status == 200;
    // Comes first, or a cancellation would be reported as a failed transfer.
    if (failure) std::rethrow_exception(failure);
    if (!succeeded) throw transferFailed();
}

} // namespace veradon
