#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/ipc/DistributedNotificationCenter.hpp"

using namespace veradon;
using namespace std::chrono_literals;

TEST(DistributedNotificationCenter, ObserversReceiveOnlyTheirName) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    DistributedNotificationCenter center;
    std::mutex mutex;
    std::condition_variable cv;
    int wakes = 0;
    int changes = 0;
    auto wakeObservation = center.observe("com.orvanta.Tessalin.monitor.wake.v2", [&](const std::string&) {
        std::lock_guard lock(mutex);
        ++wakes;
        cv.notify_all();
    });
    auto changedObservation = center.observe("com.orvanta.Tessalin.monitor.changed.v2", [&](const std::string&) {
        std::lock_guard lock(mutex);
        ++changes;
        cv.notify_all();
    });
    ASSERT_TRUE(wakeObservation && changedObservation);
    ASSERT_TRUE(center.post("com.orvanta.Tessalin.monitor.wake.v2"));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return wakes == 1; }));
    lock.unlock();
    std::this_thread::sleep_for(100ms);
    lock.lock();
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(changes, 0);
}

TEST(DistributedNotificationCenter, RefusesNamesThatCouldAlterTheMatchRule) {
    DistributedNotificationCenter center;
    EXPECT_FALSE(center.post("x',member='Other"));
    EXPECT_EQ(center.observe("x'", [](const std::string&) {}), nullptr);
}
