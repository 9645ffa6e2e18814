/*
 * Tests the lock files that let foreground work, background passes and a singleton agent share one
 * database. Each test uses its own temporary directory, so no lock is shared between tests. A
 * lease lasts as long as its object, so inner scopes and reset() mark where locks must come free,
 * and lockIsFree probes them through a separate LockFile. The cross-process tests read "held" from
 * a helper, write "go", then read "released", which fixes the order of events on both sides.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/monitor/MonitorIPC.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/io/LockFile.hpp"
#include "platform/ipc/DistributedNotificationCenter.hpp"
#include "support/ChildProcess.hpp"
#include "support/NotificationCounter.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

using namespace veradon;
using namespace std::chrono_literals;

namespace {

// Asks for exclusive mode, so even a shared holder makes this false. The probe is destroyed on
// return and gives the lock back, so a true answer does not block the lease attempt that follows.
bool lockIsFree(const std::filesystem::path& db, const char* suffix) {
    LockFile probe(MonitorWorkloadLease::lockPath(db, suffix));
    return probe.tryLock(LockFile::Mode::exclusive);
}

// Counts wake notifications seen on the session bus.
class WakeCounter : public test::NotificationCounter {
public:
    WakeCounter() : NotificationCounter(DistributedNotificationCenter::shared(), MonitorIPC::wake) {}
};

} // namespace

TEST(MonitorWorkloadLease, LockFilesAreCreatedOwnerOnlyBesideTheDatabase) {
    test::TempDir dir;
    const auto db = dir / "fingerprints.sqlite";
    EXPECT_EQ(MonitorWorkloadLease::lockPath(db, "work-lock"), dir / "fingerprints.sqlite.work-lock");
    // One background attempt creates both files: intent-lock is taken for the attempt, work-lock
    // for the lease.
    auto lease = MonitorWorkloadLease::tryBackground(db, false);
    ASSERT_TRUE(lease);
    for (const char* suffix : {"intent-lock", "work-lock"}) {
        struct stat st {};
        ASSERT_EQ(::stat(MonitorWorkloadLease::lockPath(db, suffix).c_str(), &st), 0) << suffix;
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
    }
}

TEST(MonitorWorkloadLease, KindsHoldTheirLocks) {
    test::TempDir dir;
    const auto db = dir / "fingerprints.sqlite";
    {
        auto singleton = MonitorWorkloadLease::tryBackground(db, true);
        ASSERT_TRUE(singleton);
        EXPECT_FALSE(MonitorWorkloadLease::tryBackground(db, true)); // a second agent in this process too
        // The singleton leaves work-lock alone, so holding it does not block foreground or
        // background work.
        EXPECT_TRUE(lockIsFree(db, "work-lock"));
    }
    EXPECT_TRUE(lockIsFree(db, "monitor-lock"));
    {
        auto background = MonitorWorkloadLease::tryBackground(db, false);
        ASSERT_TRUE(background);
        EXPECT_FALSE(lockIsFree(db, "work-lock"));
        EXPECT_TRUE(lockIsFree(db, "intent-lock")); // only held across the attempt
        // With intent-lock just seen free, the held work-lock is what refuses this second pass.
        EXPECT_FALSE(MonitorWorkloadLease::tryBackground(db, false));
    }
    {
        auto foreground = MonitorWorkloadLease::foreground(db);
        EXPECT_FALSE(lockIsFree(db, "work-lock"));
        // The request stays pending for the whole foreground lease, not only while it waits.
        EXPECT_TRUE(MonitorWorkloadLease::isForegroundRequestPending(db));
    }
    EXPECT_TRUE(lockIsFree(db, "work-lock"));
    EXPECT_TRUE(lockIsFree(db, "intent-lock"));
    EXPECT_FALSE(MonitorWorkloadLease::isForegroundRequestPending(db));
}

TEST(MonitorWorkloadLease, HeldIntentLockKeepsBackgroundPassesOut) {
    test::TempDir dir;
    const auto db = dir / "fingerprints.sqlite";
    LockFile intent(MonitorWorkloadLease::lockPath(db, "intent-lock"));
    ASSERT_TRUE(intent.tryLock(LockFile::Mode::shared));
    EXPECT_FALSE(MonitorWorkloadLease::tryBackground(db, false));
    // A refused attempt must not keep work-lock, or it would block the foreground holder it gave
    // way to.
    EXPECT_TRUE(lockIsFree(db, "work-lock"));
}

TEST(MonitorWorkloadLease, ForegroundLeasesOfOneProcessTakeTurns) {
    test::TempDir dir;
    const auto db = dir / "fingerprints.sqlite";
    auto first = MonitorWorkloadLease::foreground(db);
    std::atomic<bool> secondHeld{false};
    std::thread second([&] {
        auto lease = MonitorWorkloadLease::foreground(db);
        secondHeld = true;
    });
    std::this_thread::sleep_for(150ms); // a window in which a second holder would show
    EXPECT_FALSE(secondHeld);
    // Must come before join(): the second thread cannot finish while this lease is held.
    first.reset();
    second.join();
    EXPECT_TRUE(secondHeld);
}

TEST(MonitorWorkloadLease, CancelledForegroundWaitLeavesNoLockHeld) {
    test::TempDir dir;
    const auto db = dir / "fingerprints.sqlite";
    auto agentPass = MonitorWorkloadLease::tryBackground(db, false);
    ASSERT_TRUE(agentPass);
    std::stop_source stop;
    std::atomic<bool> cancelled{false};
    std::thread waiter([&] {
        // Binds the stop token to this thread, which is how the blocked foreground call notices
        // the stop request.
        cancellation::Scope scope(stop.get_token());
        try {
            MonitorWorkloadLease::foreground(db);
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    // Waits for the request to show, so the stop reaches a waiter that already holds intent-lock.
    EXPECT_TRUE(test::pollUntil([&] { return MonitorWorkloadLease::isForegroundRequestPending(db); }));
    stop.request_stop();
    waiter.join();
    EXPECT_TRUE(cancelled);
    // agentPass still holds work-lock here, so only the waiter's intent is being checked.
    EXPECT_FALSE(MonitorWorkloadLease::isForegroundRequestPending(db));
}

TEST(MonitorWorkloadLease, AcrossProcessesTheApplicationKeepsTheAgentOutAndWakesItOnce) {
    test::TempDir dir;
    const auto db = dir / "fingerprints.sqlite";
    // Created before the helper starts, so the wake posted on acquisition is not missed.
    WakeCounter wakes;
    const bool bus = std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr && wakes.available();

    test::ChildProcess application(test::helperProgram("veradon-lease-holder"), {db.string(), "foreground"});
    ASSERT_EQ(application.readLine(), "held");
    EXPECT_FALSE(MonitorWorkloadLease::tryBackground(db, false));
    EXPECT_TRUE(MonitorWorkloadLease::isForegroundRequestPending(db));
    if (bus) {
        EXPECT_TRUE(wakes.waitFor(1)) << "acquisition posts a wake";
    }

    application.writeLine("go");
    ASSERT_EQ(application.readLine(), "released");
    EXPECT_EQ(application.wait(), 0);
    auto pass = MonitorWorkloadLease::tryBackground(db, false);
    EXPECT_TRUE(pass);
    // Skips only after the lock checks, which need no session bus.
    if (!bus) GTEST_SKIP() << "no session bus: wakes not observed (run under dbus-run-session)";
    EXPECT_TRUE(wakes.waitFor(2));
    // waitFor(2) may return at the second wake, so this pause gives an unwanted third one time to
    // arrive.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(wakes.count(), 2) << "one wake on acquisition and exactly one on release";
}

TEST(MonitorWorkloadLease, SingletonHeldByAnotherProcessIsBusy) {
    test::TempDir dir;
    const auto db = dir / "fingerprints.sqlite";
    test::ChildProcess agent(test::helperProgram("veradon-lease-holder"), {db.string(), "singleton"});
    ASSERT_EQ(agent.readLine(), "held");
    EXPECT_FALSE(MonitorWorkloadLease::tryBackground(db, true));
    agent.writeLine("go");
    ASSERT_EQ(agent.readLine(), "released");
    agent.wait();
    EXPECT_TRUE(MonitorWorkloadLease::tryBackground(db, true));
}
