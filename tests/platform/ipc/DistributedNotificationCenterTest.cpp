/*
 * Posts notifications on a D-Bus session bus and counts what observers on the same bus receive. A
 * `NotificationCounter` observes one name through the center; its `waitFor` comes before the
 * counts are read, since a signal may arrive after `post` has returned. Two tests use the session
 * bus of the environment and are skipped without one, while the last starts a daemon of its own so
 * that it can restart it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/ipc/DistributedNotificationCenter.hpp"
#include "support/NotificationCounter.hpp"
#include "support/PrivateBusDaemon.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using namespace std::chrono_literals;

TEST(DistributedNotificationCenter, ObserversReceiveOnlyTheirName) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    DistributedNotificationCenter center;
    test::NotificationCounter wakes(center, "com.orvanta.Tessalin.monitor.wake.v2");
    test::NotificationCounter changes(center, "com.orvanta.Tessalin.monitor.changed.v2");
    ASSERT_TRUE(wakes.available() && changes.available());
    ASSERT_TRUE(center.post("com.orvanta.Tessalin.monitor.wake.v2"));
    ASSERT_TRUE(wakes.waitFor(1));
    // A wrong or doubled delivery may come late, so it gets 100 ms to show up before the counts
    // are read.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(wakes.count(), 1);
    EXPECT_EQ(changes.count(), 0);
}

TEST(DistributedNotificationCenter, RefusesNamesThatCouldAlterTheMatchRule) {
    DistributedNotificationCenter center;
    // Between the quotes of a match rule this would read `arg0='x',member='Other'`: the quote ends
    // the name and the rest becomes a condition of its own.
    EXPECT_FALSE(center.post("x',member='Other"));
    EXPECT_EQ(center.observe("x'", [](const std::string&) {}), nullptr);
}

TEST(DistributedNotificationCenter, PostingRecoversAfterAFailedPost) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    DistributedNotificationCenter center;
    test::NotificationCounter wakes(center, "com.orvanta.Tessalin.monitor.wake.v2");
    ASSERT_TRUE(wakes.available());
    {
        // The bus cannot be reached for a moment.
        test::ScopedEnvironmentVariable unreachable("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veradon-bus");
        EXPECT_FALSE(center.post("com.orvanta.Tessalin.monitor.wake.v2"));
        // Posted twice, so that a try after a failed one is covered while the bus is still out of
        // reach.
        EXPECT_FALSE(center.post("com.orvanta.Tessalin.monitor.wake.v2"));
    }
    ASSERT_TRUE(center.post("com.orvanta.Tessalin.monitor.wake.v2"));
    EXPECT_TRUE(wakes.waitFor(1));
}

// The desktop session's bus restarts: an observation hears again once it is back, and posting works
// at the first try.
TEST(DistributedNotificationCenter, ObservingAndPostingOutliveTheBus) {
    test::TempDir dir;
    test::PrivateBusDaemon daemon(dir / "bus");
    test::ScopedEnvironmentVariable session("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str());
    DistributedNotificationCenter center;
    test::NotificationCounter wakes(center, "com.orvanta.Tessalin.monitor.wake.v2");
    ASSERT_TRUE(wakes.available());
    ASSERT_TRUE(center.post("com.orvanta.Tessalin.monitor.wake.v2"));
    ASSERT_TRUE(wakes.waitFor(1));

    daemon.restart();
    // Posts until the observation is back: each one either fails or reaches the bus at once.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // A post sent before the observation is back reaches nobody, so posting is repeated. One wake
    // was counted before the restart, hence a count of 2 means that one came after it.
    while (wakes.count() < 2 && std::chrono::steady_clock::now() < deadline) {
        center.post("com.orvanta.Tessalin.monitor.wake.v2");
        wakes.waitFor(2, 50ms);
    }
    EXPECT_GE(wakes.count(), 2);
}
