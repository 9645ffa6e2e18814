/*
 * Checks that one running instance owns a lock and a socket in a private folder, and that later
 * launches pass their request to it through that socket. Both sides run in the same process here:
 * one object calls becomePrimary() and listens, another calls forward(), and the request comes out
 * of the first as a requestReceived signal. A forward() that returned true does not mean the
 * signal has been sent, so the tests wait for it. The rest covers which folder is chosen or
 * refused, how idle connections are limited, and how a lost socket comes back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include <QLocalServer>
#include <QLocalSocket>

#include "app/launch/SingleInstance.hpp"
#include "app/session/QtTestApplication.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
protected:
    // Qt's sockets and event handling need an application object before the first instance is
    // made.
    void SetUp() override { test::qtApplication(); }
    // Nothing creates this folder beforehand: unless a test does so itself, becomePrimary() has to
    // make it and its parent.
    fs::path folder() const { return dir.path() / "runtime" / "veradon"; }

    // Sends raw bytes to the first instance's socket.
    void sendRaw(const std::string& bytes) const {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString((folder() / "instance.socket").string()));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // write() only fills a buffer, so the loop pushes until it is empty. A wait that fails
        // ends the loop, so a receiver that stops reading cannot hang the test.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(2000)) {
        }
        socket.disconnectFromServer();
    }

    // Receives the requests the instance announces.
    std::shared_ptr<std::vector<LaunchRequest>> collect(SingleInstance& instance) const {
        // The connected lambda shares ownership of the list, so it stays valid for as long as the
        // connection does, whatever the caller does with its own pointer.
        auto received = std::make_shared<std::vector<LaunchRequest>>();
        QObject::connect(&instance, &SingleInstance::requestReceived,
                         [received](const LaunchRequest& request) { received->push_back(request); });
        return received;
    }

    static LaunchRequest reviewRequest() {
        LaunchRequest request;
        request.urls = {"veradon://incoming-review/E621E1F8-C36C-495A-93FC-0C247A3E6E5F"};
        return request;
    }

    // Instances local to a test are destroyed before this fixture member, so their folder outlasts
    // them.
    test::TempDir dir;
};

// A folder made by another user: only root can make one in a test.
void giveAway(const fs::path& path) {
    // lchown changes the path itself and does not follow a link. It fails for an ordinary user, so
    // callers check for root first.
    ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
}

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsRequestToTheFirst) {
    SingleInstance first(folder());
    ASSERT_TRUE(first.becomePrimary());
    struct stat status {};
    ASSERT_EQ(::stat(folder().c_str(), &status), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions, which must be the
    // owner's alone.
    EXPECT_EQ(status.st_mode & 0777, 0700U);

    std::vector<LaunchRequest> received;
    QObject::connect(&first, &SingleInstance::requestReceived, [&](const LaunchRequest& request) { received.push_back(request); });

    SingleInstance second(folder());
    // Failing to become primary is a normal result, returned as false, and the object can still
    // forward.
    EXPECT_FALSE(second.becomePrimary()) << "the lock is held by the first";
    LaunchRequest request;
    request.urls = {"veradon://incoming-review/E621E1F8-C36C-495A-93FC-0C247A3E6E5F"};
    request.activationToken = "abc";
    ASSERT_TRUE(second.forward(request));
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }));
    // The whole request is compared, so the activation token has to arrive along with the link.
    EXPECT_EQ(received.front(), request);
}

TEST_F(SingleInstanceTest, MalformedAndOversizedMessagesAreDropped) {
    SingleInstance first(folder());
    ASSERT_TRUE(first.becomePrimary());
    std::vector<LaunchRequest> received;
    QObject::connect(&first, &SingleInstance::requestReceived, [&](const LaunchRequest& request) { received.push_back(request); });

    sendRaw("not a message");
    // The link alone is 10 characters over the limit, before the JSON around it is counted.
    sendRaw(R"({"urls":[")" + std::string(LaunchRequest::kMaximumMessageSize + 10, 'a') + "\"]}");
    LaunchRequest plain;
    sendRaw(plain.encode()); // a well-formed one last: once it arrives, the others were handled
    ASSERT_TRUE(test::waitUntil([&] { return !received.empty(); }));
    // The condition is never true, so this waits the full 100 ms and gives a wrongly accepted
    // message time to show up before the count.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(received.size(), 1U);
    // An empty request is still a valid message and is announced like any other.
    EXPECT_EQ(received.front(), plain);
}

TEST_F(SingleInstanceTest, TheLockIsFreedWithTheFirstInstanceAndAStaleSocketIsReplaced) {
    {
        // The inner scope destroys the first instance, which has to free the lock before the next
        // one asks for it.
        SingleInstance first(folder());
        ASSERT_TRUE(first.becomePrimary());
    }
    SingleInstance next(folder());
    EXPECT_TRUE(next.becomePrimary());
    // The instance forwards to its own socket, which shows that the socket in the folder is live
    // again.
    EXPECT_TRUE(next.forward(LaunchRequest{}));
}

TEST_F(SingleInstanceTest, AFolderOthersCanEnterIsMadePrivateAndNoRunningInstanceMeansNoHandOver) {
    fs::create_directories(folder());
    // create_directories is subject to the umask, so the open mode is set explicitly.
    fs::permissions(folder(), fs::perms::all);
    SingleInstance nobody(folder());
    // With nobody listening forward() returns false rather than throwing. The short limit keeps
    // the test quick.
    EXPECT_FALSE(nobody.forward(LaunchRequest{}, std::chrono::milliseconds(200)));
    SingleInstance first(folder());
    ASSERT_TRUE(first.becomePrimary());
    // A folder that belongs to this user is repaired, not refused; the refusals are for links,
    // files and other users' folders.
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SingleInstanceTest, TheRuntimeFolderIsUsedOnlyWhenItIsAPrivateFolderOfThisUser) {
    const fs::path cache = dir.path() / "cache";
    const fs::path fallback = cache / "veradon" / "instance";
    // Keeps the fallback inside the test's own folder instead of the real cache.
    const test::ScopedEnvironmentVariable cacheHome("XDG_CACHE_HOME", cache.c_str());
    const struct {
        const char* name;
        // Builds the situation at the given path and returns what the variable is set to; an empty
        // result means the variable is not set.
        std::function<std::optional<fs::path>(const fs::path& runtime)> make; // the variable's value
        bool needsRoot;
        bool used;
    } cases[] = {
        {"a private folder", [](const fs::path& runtime) {
             fs::create_directories(runtime);
             fs::permissions(runtime, fs::perms::owner_all);
             return std::optional(runtime);
         }, false, true},
        {"unset", [](const fs::path&) { return std::optional<fs::path>(); }, false, false},
        {"relative", [](const fs::path&) { return std::optional<fs::path>("run/user"); }, false, false},
        {"missing", [](const fs::path& runtime) { return std::optional(runtime); }, false, false},
        {"others may enter", [](const fs::path& runtime) {
             fs::create_directories(runtime);
             fs::permissions(runtime, fs::perms::all);
             return std::optional(runtime);
         }, false, false},
        {"a link to a private folder", [](const fs::path& runtime) {
             fs::create_directories(runtime.parent_path() / "real");
             // The target is private, so being a link is the only thing that can rule this folder
             // out.
             fs::permissions(runtime.parent_path() / "real", fs::perms::owner_all);
             fs::create_directory_symlink(runtime.parent_path() / "real", runtime);
             return std::optional(runtime);
         }, false, false},
        {"a file", [](const fs::path& runtime) {
             fs::create_directories(runtime.parent_path());
             std::ofstream(runtime) << "x";
             return std::optional(runtime);
         }, false, false},
        {"another user's folder", [](const fs::path& runtime) {
             fs::create_directories(runtime);
             // The mode is the accepted one, so only the owner differs from the first row.
             fs::permissions(runtime, fs::perms::owner_all);
             giveAway(runtime);
             return std::optional(runtime);
         }, true, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::getuid() != 0) continue;
        // Each row gets its own parent folder, so the "real" folder made beside the link cannot
        // meet another row's files.
        const fs::path runtime = dir.path() / ("case" + std::to_string(index++)) / "runtime";
        const auto value = c.make(runtime);
        const test::ScopedEnvironmentVariable variable("XDG_RUNTIME_DIR", value ? value->c_str() : nullptr);
        // A usable runtime folder gets a "veradon" folder inside it. All other values lead quietly
        // to the cache folder, with no error.
        EXPECT_EQ(SingleInstance::defaultFolder(), c.used ? runtime / "veradon" : fallback);
    }
}

// Without a runtime folder, another user's folder where the check used to fall back to changes
// nothing: the user's two launches still meet in the user's own folder, and the second hands over.
TEST_F(SingleInstanceTest, WithoutARuntimeFolderTwoLaunchesStillMeetInAPrivateFolder) {
    const test::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", nullptr);
    const test::ScopedEnvironmentVariable cacheHome("XDG_CACHE_HOME", (dir.path() / "cache").c_str());
    // Points the temporary folder here, so that the prepared folder below lies directly in it.
    const test::ScopedEnvironmentVariable temporary("TMPDIR", dir.path().c_str());
    // The name ends in the user's number: for user 1000 it is veradon-1000.
    const fs::path hostile = dir.path() / ("veradon-" + std::to_string(::getuid()));
    fs::create_directories(hostile / "veradon");
    fs::permissions(hostile, fs::perms::all);
    fs::permissions(hostile / "veradon", fs::perms::all);
    // Only root can give the folders away. For an ordinary user they stay open folders of their
    // own, and the checks below hold just the same.
    if (::getuid() == 0) {
        giveAway(hostile);
        giveAway(hostile / "veradon");
    }

    // Neither instance is told a folder, so they meet only if both work out the same one from the
    // environment.
    SingleInstance first;
    ASSERT_TRUE(first.becomePrimary());
    const auto received = collect(first);
    EXPECT_EQ(first.socketPath(), dir.path() / "cache" / "veradon" / "instance" / "instance.socket");
    struct stat status {};
    // lstat does not follow a link, so mode and owner are those of the entry itself and not of
    // something it points to.
    ASSERT_EQ(::lstat(first.socketPath().parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U);
    EXPECT_EQ(status.st_uid, ::getuid());

    SingleInstance second;
    EXPECT_FALSE(second.becomePrimary());
    ASSERT_TRUE(second.forward(reviewRequest()));
    ASSERT_TRUE(test::waitUntil([&] { return !received->empty(); }));
    EXPECT_EQ(received->front(), reviewRequest());
    EXPECT_TRUE(fs::is_empty(hostile / "veradon")) << "nothing was put in the other user's folder";
}

// A private folder that is a link, or that another user made, is refused: the launch fails rather
// than run without the check.
TEST_F(SingleInstanceTest, AFolderThatIsALinkOrAnotherUsersIsRefused) {
    const struct {
        const char* name;
        std::function<void(const fs::path& folder)> make;
        bool needsRoot;
    } cases[] = {
        {"a link to a private folder", [](const fs::path& folder) {
             fs::create_directories(folder.parent_path() / "elsewhere");
             // The target would pass the check by itself, so the refusal has to come from the
             // link.
             fs::permissions(folder.parent_path() / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(folder.parent_path() / "elsewhere", folder);
         }, false},
        {"a file", [](const fs::path& folder) {
             fs::create_directories(folder.parent_path());
             std::ofstream(folder) << "x";
         }, false},
        {"another user's open folder", [](const fs::path& folder) {
             fs::create_directories(folder);
             // Unlike a folder of this user's with the same mode, this one must not be tightened
             // and used.
             fs::permissions(folder, fs::perms::all);
             giveAway(folder);
         }, true},
        {"another user's private folder", [](const fs::path& folder) {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::owner_all);
             giveAway(folder);
         }, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::getuid() != 0) continue;
        const fs::path folder = dir.path() / ("case" + std::to_string(index++)) / "veradon";
        c.make(folder);
        SingleInstance instance(folder);
        // This has to be an exception: false already means that another instance holds the lock,
        // and the launch would then try to hand over.
        EXPECT_THROW(instance.becomePrimary(), std::runtime_error);
        // exists() follows links, so in the first row this also shows that no lock was put in the
        // link's target.
        EXPECT_FALSE(fs::exists(folder / "instance.lock"));
    }
}

// Idle connections (a client that connects and sends nothing) never keep a real launch out: each
// has a deadline, and beyond the cap a new connection pushes out the oldest.
TEST_F(SingleInstanceTest, IdleConnectionsDoNotKeepARealHandOverOut) {
    SingleInstance::Limits limits;
    // With room for four, every connection from the fifth on costs the oldest one its place.
    limits.maximumConnections = 4;
    limits.connectionDeadline = std::chrono::hours(1); // only the cap acts here
    SingleInstance first(folder(), limits);
    ASSERT_TRUE(first.becomePrimary());
    const auto received = collect(first);

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(QString::fromStdString(first.socketPath().string()));
        ASSERT_TRUE(idle.back()->waitForConnected(2000)) << i;
        // Lets the first instance accept this connection and drop an old one before the next
        // arrives, so that they do not pile up unaccepted.
        QCoreApplication::processEvents();
    }
    // Counts from the clients' side. A socket here learns that it was dropped only once its events
    // are handled, so the count is polled.
    const auto dropped = [&] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto& socket) { return socket->state() == QLocalSocket::UnconnectedState; });
    };
    ASSERT_TRUE(test::waitUntil([&] { return dropped() == 196; })) << dropped(); // the newest four stay open
    // 200 connections less the four allowed gives 196 dropped. The ones left must be the last four
    // made, which shows that the oldest go first.
    EXPECT_TRUE(std::all_of(idle.end() - 4, idle.end(),
                            [](const auto& socket) { return socket->state() == QLocalSocket::ConnectedState; }));

    SingleInstance second(folder());
    ASSERT_TRUE(second.forward(reviewRequest()));
    ASSERT_TRUE(test::waitUntil([&] { return !received->empty(); }));
    EXPECT_EQ(received->front(), reviewRequest());
    // The launch needed a place of its own, so one more idle connection went: 196 + 1 = 197.
    ASSERT_TRUE(test::waitUntil([&] { return dropped() == 197; })) << "the launch pushed out the oldest";
}

TEST_F(SingleInstanceTest, AConnectionThatSendsNothingIsDroppedAtItsDeadline) {
    SingleInstance::Limits limits;
    // Only the deadline is changed. A single connection does not reach the cap, so the drop below
    // comes from the time limit.
    limits.connectionDeadline = std::chrono::milliseconds(50);
    SingleInstance first(folder(), limits);
    ASSERT_TRUE(first.becomePrimary());
    const auto received = collect(first);

    QLocalSocket idle;
    idle.connectToServer(QString::fromStdString(first.socketPath().string()));
    ASSERT_TRUE(idle.waitForConnected(2000));
    ASSERT_TRUE(test::waitUntil([&] { return idle.state() == QLocalSocket::UnconnectedState; }));
    // A connection that closes without sending anything must not be announced as an empty request.
    EXPECT_TRUE(received->empty());
    // The sender is a temporary that is gone after this statement, yet its request must still
    // arrive.
    ASSERT_TRUE(SingleInstance(folder()).forward(reviewRequest()));
    ASSERT_TRUE(test::waitUntil([&] { return !received->empty(); }));
}

// A socket that disappears (a cleaner removed it, or the server closed after running out of
// descriptors) comes back, and later launches hand over again.
TEST_F(SingleInstanceTest, TheServerListensAgainWhenItsSocketIsClosedOrRemoved) {
    const struct {
        const char* name;
        std::function<void(SingleInstance& instance)> breakIt;
    } cases[] = {
        {"socket removed", [](SingleInstance& instance) { fs::remove(instance.socketPath()); }},
        {"socket replaced by a file", [](SingleInstance& instance) {
             // The path is taken by an ordinary file here, so it has to be cleared before a socket
             // can be made there again.
             fs::remove(instance.socketPath());
             std::ofstream(instance.socketPath()) << "x";
         }},
        {"server closed", [](SingleInstance& instance) { instance.findChild<QLocalServer*>()->close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SingleInstance::Limits limits;
        // A short interval lets the periodic check notice the damage well within the wait below.
        limits.socketCheckInterval = std::chrono::milliseconds(20);
        // Every round uses the same folder, so the instance has to be destroyed at the end of the
        // round to free the lock for the next.
        SingleInstance first(folder(), limits);
        ASSERT_TRUE(first.becomePrimary());
        const auto received = collect(first);
        // The pointer is used again after the damage, so recovery has to make this same server
        // object listen and not put a new one in its place.
        auto* server = first.findChild<QLocalServer*>();
        ASSERT_NE(server, nullptr);

        c.breakIt(first);
        // Both conditions are needed: after the file is removed the server still reports that it
        // is listening, while a closed server does not.
        EXPECT_FALSE(server->isListening() && fs::is_socket(first.socketPath()));
        ASSERT_TRUE(test::waitUntil([&] { return server->isListening() && fs::is_socket(first.socketPath()); }));
        // Listening alone is not enough, so a real hand-over goes through the restored socket.
        ASSERT_TRUE(SingleInstance(folder()).forward(reviewRequest()));
        ASSERT_TRUE(test::waitUntil([&] { return !received->empty(); }));
        EXPECT_EQ(received->front(), reviewRequest());
    }
}

} // namespace
} // namespace veradon
