#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QLocalSocket>

#include "app/launch/SingleInstance.hpp"
#include "app/session/QtTestApplication.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { test::qtApplication(); }
    fs::path folder() const { return dir.path() / "runtime" / "veradon"; }

    // Sends raw bytes to the first instance's socket.
    void sendRaw(const std::string& bytes) const {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString((folder() / "instance.socket").string()));
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(2000)) {
        }
        socket.disconnectFromServer();
    }

    test::TempDir dir;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsRequestToTheFirst) {
    SingleInstance first(folder());
    ASSERT_TRUE(first.becomePrimary());
    struct stat status {};
    ASSERT_EQ(::stat(folder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U);

    std::vector<LaunchRequest> received;
    QObject::connect(&first, &SingleInstance::requestReceived, [&](const LaunchRequest& request) { received.push_back(request); });

    SingleInstance second(folder());
    EXPECT_FALSE(second.becomePrimary()) << "the lock is held by the first";
    LaunchRequest request;
    request.urls = {"veradon://incoming-review/E621E1F8-C36C-495A-93FC-0C247A3E6E5F"};
    request.activationToken = "abc";
    ASSERT_TRUE(second.forward(request));
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), request);
}

TEST_F(SingleInstanceTest, MalformedAndOversizedMessagesAreDropped) {
    SingleInstance first(folder());
    ASSERT_TRUE(first.becomePrimary());
    std::vector<LaunchRequest> received;
    QObject::connect(&first, &SingleInstance::requestReceived, [&](const LaunchRequest& request) { received.push_back(request); });

    sendRaw("not a message");
    sendRaw(R"({"urls":[")" + std::string(LaunchRequest::kMaximumMessageSize + 10, 'a') + "\"]}");
    LaunchRequest plain;
    sendRaw(plain.encode()); // a well-formed one last: once it arrives, the others were handled
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }));
    test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received.front(), plain);
}

TEST_F(SingleInstanceTest, TheLockIsFreedWithTheFirstInstanceAndAStaleSocketIsReplaced) {
    {
        SingleInstance first(folder());
        ASSERT_TRUE(first.becomePrimary());
    }
    SingleInstance next(folder());
    EXPECT_TRUE(next.becomePrimary());
    EXPECT_TRUE(next.forward(LaunchRequest{}));
}

TEST_F(SingleInstanceTest, AFolderOthersCanEnterIsMadePrivateAndNoRunningInstanceMeansNoHandOver) {
    fs::create_directories(folder());
    fs::permissions(folder(), fs::perms::all);
    SingleInstance nobody(folder());
    EXPECT_FALSE(nobody.forward(LaunchRequest{}, std::chrono::milliseconds(200)));
    SingleInstance first(folder());
    ASSERT_TRUE(first.becomePrimary());
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

} // namespace
} // namespace veradon
