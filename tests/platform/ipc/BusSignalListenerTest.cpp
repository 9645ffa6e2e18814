// Listening on a bus that goes away and comes back, on a D-Bus daemon of the test's own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/ipc/BusSignalListener.hpp"
#include "platform/ipc/DistributedNotificationCenter.hpp"
#include "support/CapturedLog.hpp"
#include "support/PrivateBusDaemon.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using namespace std::chrono_literals;

constexpr const char* kName = "com.orvanta.Tessalin.test.ping";
constexpr BusSignalListener::Retry kQuickRetry{std::chrono::milliseconds(10), std::chrono::milliseconds(100)};

// Looks at the condition every 10 ms and gives up after 20 s, so a signal that never comes fails
// the test instead of hanging it. The condition is looked at before the clock, so one that already
// holds returns at once.
template <typename Predicate>
bool waitFor(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A D-Bus match rule; `arg0` is the signal's first argument, which carries the notification's
// name. Without it the handler would be called for other names posted on the same interface too.
std::string pingRule() {
    return std::string("type='signal',interface='") + DistributedNotificationCenter::kInterface + "',member='" +
           DistributedNotificationCenter::kMember + "',arg0='" + kName + "'";
}

// Both buses lead to the daemon: the center posts on the session bus, the listener hears either.
class BusSignalListenerTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the daemon needs the folder, the
    // variables need the daemon's address, and the center comes last so that it finds the
    // variables set.
    test::TempDir dir;
    test::PrivateBusDaemon daemon{dir / "bus"};
    test::ScopedEnvironmentVariable session{"DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str()};
    test::ScopedEnvironmentVariable system{"DBUS_SYSTEM_BUS_ADDRESS", daemon.address().c_str()};
    DistributedNotificationCenter center;
};

TEST_F(BusSignalListenerTest, AListenerOutlivesItsBusAndListensAgainOnceItIsBack) {
    const struct {
        BusSignalListener::Bus bus;
        const char* name;
    } cases[] = {{BusSignalListener::Bus::session, "session"}, {BusSignalListener::Bus::system, "system"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CapturedLog log;
        // Declared before the listener, so it outlives the handler that counts in it; atomic
        // because the handler runs while this thread polls.
        std::atomic<int> received{0};
        auto listener = BusSignalListener::start(c.bus, {{pingRule(), [&](sdbus::Message&) { ++received; }}}, "Test",
                                                 "test signals", kQuickRetry);
        ASSERT_TRUE(listener);
        EXPECT_TRUE(listener->isConnected());
        ASSERT_TRUE(center.post(kName));
        ASSERT_TRUE(waitFor([&] { return received == 1; }));

        daemon.kill();
        ASSERT_TRUE(waitFor([&] { return !listener->isConnected(); }));
        EXPECT_FALSE(center.post(kName));

        daemon.restart();
        // A bus keeps no signals for those who connect later: a post sent before the listener is
        // back would be lost and `received` would stay at 1.
        ASSERT_TRUE(waitFor([&] { return listener->isConnected(); }));
        // The center's own connection broke too: the first post after the restart gets through.
        ASSERT_TRUE(center.post(kName));
        ASSERT_TRUE(waitFor([&] { return received == 2; }));
        const std::string bus = c.name;
        // The log is new in each round. Several failed tries may lie between these two messages,
        // yet the loss and the return are each told once.
        EXPECT_EQ(log.count("Lost the " + bus + " bus for test signals"), 1);
        EXPECT_EQ(log.count("Connected to the " + bus + " bus again for test signals"), 1);
    }
}

TEST_F(BusSignalListenerTest, AFailingHandlerIsLoggedAndTheListeningGoesOn) {
    test::CapturedLog log;
    std::atomic<int> calls{0};
    auto listener = BusSignalListener::start(BusSignalListener::Bus::session,
                                             {{pingRule(), [&](sdbus::Message&) {
                                                   if (++calls == 1) throw std::runtime_error("broken handler");
                                               }}},
                                             "Test", "test signals", kQuickRetry);
    ASSERT_TRUE(listener);
    ASSERT_TRUE(center.post(kName));
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    ASSERT_TRUE(center.post(kName));
    ASSERT_TRUE(waitFor([&] { return calls == 2; }));
    // Read after the second call: `calls` goes up before the throw, so its reaching 1 does not
    // show that the failure has been logged.
    EXPECT_EQ(log.count("broken handler"), 1);
    EXPECT_TRUE(listener->isConnected());
}

TEST_F(BusSignalListenerTest, WithoutABusThereIsNoListenerAndOneLogLine) {
    test::CapturedLog log;
    // Hides the fixture's address for this test alone. A bus missing at the start gives no
    // listener, whereas one lost later is waited for.
    test::ScopedEnvironmentVariable nowhere{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veradon-bus"};
    EXPECT_EQ(BusSignalListener::start(BusSignalListener::Bus::session, {{pingRule(), [](sdbus::Message&) {}}}, "Test",
                                       "test signals"),
              nullptr);
    EXPECT_EQ(log.count("No session bus for test signals"), 1);
}

// Stopping while the bus is gone ends the retries at once.
TEST_F(BusSignalListenerTest, AListenerWaitingForItsBusStopsWhenDestroyed) {
    auto listener = BusSignalListener::start(BusSignalListener::Bus::session, {{pingRule(), [](sdbus::Message&) {}}},
                                             "Test", "test signals", {std::chrono::hours(1), std::chrono::hours(1)});
    ASSERT_TRUE(listener);
    daemon.kill();
    // The listener has to have noticed the loss first, or the reset would merely stop a connected
    // one.
    ASSERT_TRUE(waitFor([&] { return !listener->isConnected(); }));
    listener.reset(); // returns although the next try is an hour away
}

} // namespace
} // namespace veradon
