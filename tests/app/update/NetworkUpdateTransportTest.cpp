// The network transport against a local server on the loopback: no TLS means no transfer, and a
// silent server ends by the idle time-out or by the caller's cancellation, never by hanging.

#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

#include <QTcpServer>
#include <QTcpSocket>

#include "app/session/QtTestApplication.hpp"
#include "app/update/NetworkUpdateTransport.hpp"
#include "app/update/UpdateError.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

using namespace std::chrono_literals;

class NetworkUpdateTransportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen(QHostAddress::LocalHost)); }

    // The server's address; the transport runs its event loop on this thread, which serves it too.
    HttpsURL address() const { return *HttpsURL::parse("https://127.0.0.1:" + std::to_string(server.serverPort()) + "/feed.json"); }

    // Fetches the address and returns the error code, or nullopt when it succeeded.
    std::optional<UpdateError::Code> fetch(NetworkUpdateTransport& transport, std::string& body) {
        try {
            transport.get(address(), [&](std::span<const std::uint8_t> bytes) { body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size()); });
        } catch (const UpdateError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    QCoreApplication& application = test::qtApplication();
    QTcpServer server;
};

TEST_F(NetworkUpdateTransportTest, APlainHttpAnswerOnAnHttpsAddressIsNoTransfer) {
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
        socket->flush();
        socket->disconnectFromHost();
    });
    NetworkUpdateTransport transport(5s);
    std::string body;
    EXPECT_EQ(fetch(transport, body), UpdateError::Code::transferFailed);
    EXPECT_TRUE(body.empty());
}

TEST_F(NetworkUpdateTransportTest, ASilentServerEndsByTheIdleTimeout) {
    std::vector<QTcpSocket*> held; // accepted and left without an answer
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] { held.push_back(server.nextPendingConnection()); });
    NetworkUpdateTransport transport(300ms);
    std::string body;
    EXPECT_EQ(fetch(transport, body), UpdateError::Code::transferFailed);
    EXPECT_EQ(held.size(), 1u);
}

TEST_F(NetworkUpdateTransportTest, ACancelledCallerStopsTheTransfer) {
    std::vector<QTcpSocket*> held;
    test::Arrivals accepted;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        held.push_back(server.nextPendingConnection());
        accepted.arrive();
    });
    // The idle time-out would end the transfer with a transfer error instead; a cancellation that
    // is not seen shows as that.
    NetworkUpdateTransport transport(60s);
    std::stop_source stop;
    std::jthread canceller([&] {
        accepted.waitFor(1); // the transfer is under way
        stop.request_stop();
    });
    cancellation::Scope scope(stop.get_token());
    std::string body;
    EXPECT_THROW(fetch(transport, body), CancellationError);
    EXPECT_EQ(held.size(), 1u);
}

} // namespace
} // namespace veradon
