// The worker's streams on real folders: the first start reconciles every root once, a restart in
// the same process replays instead, a queue overflow reconciles every root as a whole, a root that
// is moved away restarts the streams and counts as unavailable, and one renamed in place is followed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/monitor/MonitorClient.hpp"
#include "core/settings/MonitorConfiguration.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "monitor/MonitorTestSupport.hpp"
#include "monitor/runtime/BackgroundMonitorWorker.hpp"
#include "support/CapturedLog.hpp"
#include "support/FullDiskVfs.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/Waiting.hpp"

using namespace veradon;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class Worker : public ::testing::Test {
protected:
    void SetUp() override {
        loop.call([this] { loop.driveEvents(hub); });
        // Paused: the streams and the reconciliation run, the processing of the queue does not.
        library.db().saveMonitorConfiguration(MonitorConfiguration(IncomingMonitorSettings{true, false, false, false, true}, false, true));
        worker = std::make_unique<BackgroundMonitorWorker>(
            BackgroundMonitorWorker::Environment{
                loop, hub, [] { return std::string("denied"); },
                [](const std::vector<IncomingDuplicateEvent>&, std::size_t, const IncomingReviewRequest&) {},
                [] { return std::set<std::string>(); }, [this] { terminated = true; }, firstRetry, longestRetry},
            library.db().databaseURL());
    }
    void TearDown() override {
        loop.quit();
        runner.join();
        worker.reset();
    }

    std::vector<std::string> queued() { return library.rows("SELECT path FROM incoming_queue ORDER BY path;"); }
    std::string path(const std::string& relative) const { return (library.folder() / relative).string(); }
    bool queuedPath(const std::string& relative) {
        const auto rows = queued();
        return std::find(rows.begin(), rows.end(), path(relative)) != rows.end();
    }
    std::optional<MonitorStatus> status() { return library.db().monitorStatus(); }

    test::MonitorLibrary library;
    LibraryRoot first = library.addRoot("A");
    LibraryRoot second = library.addRoot("B");
    AgentLoop loop;
    FileEventHub hub;
    std::unique_ptr<BackgroundMonitorWorker> worker;
    std::atomic<bool> terminated = false;
    std::chrono::milliseconds firstRetry = 3s;
    std::chrono::milliseconds longestRetry = 30s;
    std::jthread runner{[this] { loop.run(); }};
};

// Another connection holds the database's write lock (BEGIN EXCLUSIVE) while files arrive. The
// agent's connections give up after 100 ms instead of 5 s.
class BusyDatabase : public Worker {
protected:
    BusyDatabase() {
        SQLiteDatabase::setBusyTimeout(100ms);
        firstRetry = 50ms;
        longestRetry = 200ms;
    }
    ~BusyDatabase() override { SQLiteDatabase::setBusyTimeout(SQLiteDatabase::kDefaultBusyTimeout); }

    // Starts the agent, takes the lock and moves the video in; returns once its reconciliation failed.
    void arriveWhileLocked(const std::string& relative) {
        ASSERT_TRUE(loop.call([&] { return worker->start(); }));
        library.raw().execute("BEGIN EXCLUSIVE;");
        moveIn(relative, 5);
        ASSERT_TRUE(test::pollUntil([&] { return log.count("could not reconcile root " + path("A")) >= 1; }));
    }
    void unlock() { library.raw().execute("COMMIT;"); }
    // A video that appears in one event, moved in from outside the roots.
    void moveIn(const std::string& relative, std::int64_t size) {
        library.writeFile("Outside/" + fs::path(relative).filename().string(), size);
        fs::create_directories(fs::path(path(relative)).parent_path());
        fs::rename(path("Outside/" + fs::path(relative).filename().string()), path(relative));
    }
    bool allQueued(const std::vector<std::string>& relatives) {
        return std::all_of(relatives.begin(), relatives.end(), [&](const std::string& r) { return queuedPath(r); });
    }

    test::CapturedLog log;
};

// The same, with retries so far off that none comes during the test.
class BusyDatabaseWithoutRetries : public BusyDatabase {
protected:
    BusyDatabaseWithoutRetries() { firstRetry = longestRetry = 1h; }
};

// The agent's disk fills up while arrivals wait in its queue; its back-off is an hour, so every
// retry it makes during the test comes from somewhere else. The test's own connection writes on.
class FullDisk : public Worker {
protected:
    FullDisk() { firstRetry = longestRetry = 1h; }

    // Starts the agent (its queue paused), queues `count` arrivals due now, fills the disk and lets
    // the queue run. The arrivals are there before the start, whose reconciliation queues them: no
    // change of the roots waits for a reconciliation once the disk is full.
    void fillWithArrivalsQueued(int count) {
        std::vector<FileURL> arrivals;
        for (int i = 0; i < count; ++i) arrivals.push_back(library.writeFile("A/arrival-" + std::to_string(i) + ".mp4", 5 + i));
        ASSERT_TRUE(loop.call([&] { return worker->start(); }));
        for (const auto& url : arrivals) library.db().enqueueIncomingFile(url, first.id, Date::now(), Date::now());
        disk.fill();
        library.db().saveMonitorConfiguration(MonitorConfiguration(IncomingMonitorSettings{true, false, false, false, false}, false, true));
    }
    // A wake, as the application's, an arrival or the periodic one brings (`restartStreams`: as a
    // mount or unmount anywhere, or a resume from sleep); returns once the queue's pass it started,
    // if any, has ended.
    void wakeAndSettle(bool restartStreams = false) {
        loop.call([&] { worker->wake(restartStreams); });
        ASSERT_TRUE(test::pollUntil([&] { return !loop.call([&] { return worker->isProcessing(); }); }))
            << "the queue's pass did not end";
    }
    double secondsUntilRetry() {
        const auto next = loop.call([&] { return worker->nextRetry(); });
        return next ? next->secondsSince(Date::now()) : -1;
    }

    test::FullDiskVfs disk;
    test::CapturedLog log;
    const test::ScopedEnvironmentVariable idle{"VERADON_IGNORE_SYSTEM_LOAD", "1"};
};

} // namespace

TEST_F(Worker, TheFirstStartReconcilesEveryRootOnceAndARestartReplays) {
    library.writeFile("A/before.mp4", 5);
    test::CapturedLog log;
    ASSERT_TRUE(loop.call([&] { return worker->start(); }));
    EXPECT_EQ(log.count("Filesystem batch reconciled: events=0 "), 2) << "one whole-root reconciliation per root";
    EXPECT_TRUE(queuedPath("A/before.mp4"));
    EXPECT_EQ(status()->availableRoots, 2);
    EXPECT_EQ(status()->state, MonitorStatus::State::paused);

    const Uuid reload = MonitorClient::send(MonitorCommand::Action::reload, library.db());
    loop.call([&] { worker->wake(false); });
    EXPECT_EQ(library.value("SELECT acknowledged_at IS NOT NULL FROM monitor_commands WHERE id='" + reload.text() + "';"), "1");
    library.writeFile("B/after.mp4", 6);
    ASSERT_TRUE(test::pollUntil([&] { return queuedPath("B/after.mp4"); }));
    EXPECT_EQ(log.count("Filesystem batch reconciled: events=0 "), 2) << "the restart replays instead";
}

TEST_F(Worker, AQueueOverflowReconcilesEveryRootAsAWhole) {
    ASSERT_TRUE(loop.call([&] { return worker->start(); }));
    int limit = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    // The loop is kept busy while the kernel's queue fills up and drops what follows, the new video
    // in the other root included.
    std::promise<void> flooded;
    auto written = flooded.get_future();
    loop.post([&written] { written.wait(); });
    for (int i = 0; i <= limit + 10; ++i) std::ofstream(path("A/note-" + std::to_string(i) + ".txt")) << "x";
    library.writeFile("B/dropped.mp4", 7);
    flooded.set_value();
    ASSERT_TRUE(test::pollUntil([&] { return queuedPath("B/dropped.mp4"); }));
}

TEST_F(Worker, ARootMovedAwayRestartsTheStreamsAndCountsAsUnavailable) {
    ASSERT_TRUE(loop.call([&] { return worker->start(); }));
    fs::create_directories(path("Elsewhere"));
    fs::rename(path("A"), path("Elsewhere/A"));
    ASSERT_TRUE(test::pollUntil([&] {
        const auto current = status();
        return current && current->unavailableRoots == 1 && current->availableRoots == 1;
    }));
    EXPECT_FALSE(terminated);
}

// Renamed beside its old name, a root is found again: the store, the watch and the queue follow it.
TEST_F(Worker, ARootRenamedInPlaceIsFollowed) {
    library.writeFile("A/waiting.mp4", 5);
    ASSERT_TRUE(loop.call([&] { return worker->start(); }));
    ASSERT_TRUE(queuedPath("A/waiting.mp4"));
    fs::rename(path("A"), path("A renamed"));
    ASSERT_TRUE(test::pollUntil([&] {
        return library.value("SELECT path FROM library_roots WHERE id='" + first.id + "';") == path("A renamed");
    }));
    library.writeFile("A renamed/after.mp4", 6);
    ASSERT_TRUE(test::pollUntil([&] { return queuedPath("A renamed/after.mp4"); }));
    EXPECT_EQ(queued(), (std::vector<std::string>{path("A renamed/after.mp4"), path("A renamed/waiting.mp4")}));
    EXPECT_EQ(status()->availableRoots, 2);
    EXPECT_EQ(status()->unavailableRoots, 0);
}

TEST_F(Worker, SwitchingTheMonitorOffStopsTheAgent) {
    ASSERT_TRUE(loop.call([&] { return worker->start(); }));
    library.db().saveMonitorConfiguration(MonitorConfiguration(IncomingMonitorSettings{false, false, false, false, false}, false, true));
    loop.call([&] { worker->wake(false); });
    EXPECT_TRUE(terminated);
    EXPECT_EQ(status()->state, MonitorStatus::State::stopped);
    EXPECT_EQ(status()->processID, 0);
    EXPECT_NE(MonitorWorkloadLease::tryBackground(library.db().databaseURL(), true), nullptr);
}

// The status the settings read counts the files being prepared; once the preparation has emptied
// its queue, the record says so at once rather than at the next wake.
TEST_F(Worker, TheStatusCountsNoPreparationOnceThePreparationQueueIsEmpty) {
    const test::ScopedEnvironmentVariable idle{"VERADON_IGNORE_SYSTEM_LOAD", "1"};
    // Too dark for visual fingerprints: preparing them takes a signature and an identity only.
    for (const char* name : {"A/one.mp4", "A/two.mp4", "B/three.mp4"}) {
        library.saveRow(library.writeFile(name, 4096), 5.0, LibraryFileStatus::tooDark);
    }
    ASSERT_EQ(library.db().indexPreparationCount(), 3);
    library.db().saveMonitorConfiguration(MonitorConfiguration(IncomingMonitorSettings{true, false, false, false, false}, false, true));
    ASSERT_TRUE(loop.call([&] { return worker->start(); }));

    // Every file prepared and the drain over: the worker is back to watching.
    ASSERT_TRUE(test::pollUntil([&] {
        return library.db().indexPreparationCount() == 0 &&
               loop.call([&] { return worker->status().state; }) == MonitorStatus::State::watching;
    }));
    EXPECT_EQ(status()->preparationCount, 0);
    EXPECT_EQ(status()->state, MonitorStatus::State::watching);
}

// A lock that outlasts several retries: the agent keeps watching and trying, and once the lock ends
// every file that arrived during it and after it is queued, in a new subfolder and the other root too.
TEST_F(BusyDatabase, ArrivalsDuringAndAfterALongLockAreAllQueued) {
    ASSERT_NO_FATAL_FAILURE(arriveWhileLocked("A/during.mp4"));
    moveIn("A/New/during.mp4", 6);
    EXPECT_TRUE(test::pollUntil([&] { return log.count(" trying again in ") >= 3; })) << "the agent gave up";
    unlock();
    moveIn("A/after.mp4", 7);
    moveIn("A/New/after.mp4", 8);
    moveIn("B/after.mp4", 9);
    EXPECT_TRUE(test::pollUntil([&] {
        return allQueued({"A/during.mp4", "A/New/during.mp4", "A/after.mp4", "A/New/after.mp4", "B/after.mp4"});
    })) << testing::PrintToString(queued());
    EXPECT_EQ(loop.call([&] { return worker->status().availableRoots; }), 2);
    // Caught up, the status no longer shows the lock's error.
    EXPECT_TRUE(test::pollUntil([&] {
        const auto current = status();
        return current && current->state == MonitorStatus::State::paused && !current->reason;
    })) << status()->reason.value_or("");
}

// The first change after the lock, reconciled before any retry, carries the change that failed:
// the root's cursor moves past both together.
TEST_F(BusyDatabaseWithoutRetries, TheChangeAfterTheLockCarriesTheOneThatFailed) {
    ASSERT_NO_FATAL_FAILURE(arriveWhileLocked("A/during.mp4"));
    unlock();
    moveIn("A/after.mp4", 6);
    EXPECT_TRUE(test::pollUntil([&] { return allQueued({"A/during.mp4", "A/after.mp4"}); }))
        << testing::PrintToString(queued());
}

// Failures on a full disk follow the back-off the log announces: the queue's due arrivals, and the
// wakes that come meanwhile, wait for the announced retry, and the same failure is said once.
TEST_F(FullDisk, RetriesWaitForTheAnnouncedPauseAndARepeatedFailureIsLoggedOnce) {
    ASSERT_NO_FATAL_FAILURE(fillWithArrivalsQueued(5));
    ASSERT_NO_FATAL_FAILURE(wakeAndSettle());
    ASSERT_EQ(log.count(" trying again in 3600.0 s"), 1) << testing::PrintToString(log.lines());
    EXPECT_GT(secondsUntilRetry(), 1800) << "the retry comes before the announced pause";

    for (int wake = 0; wake < 3; ++wake) ASSERT_NO_FATAL_FAILURE(wakeAndSettle());
    EXPECT_EQ(log.count(" could not catch up: "), 1) << testing::PrintToString(log.lines());
    EXPECT_EQ(log.count(" trying again in "), 1);
    EXPECT_GT(secondsUntilRetry(), 1800) << "a wake during the back-off brought the retry closer";
    EXPECT_GT(disk.refusedWrites(), 0);
}

// Wakes keep coming during the announced pause, two a second for what would be a minute, as a mount
// or unmount anywhere brings them: none starts an attempt at the queue or replays the changes that
// failed (the arrivals wait for the announced retry) and none adds to the log; no attempt that could
// not record its arrival calls itself completed. A root that goes away is let go at once, and a stop
// command still acts at once.
TEST_F(FullDisk, WakesDuringThePauseLeaveTheAttemptToTheAnnouncedRetry) {
    ASSERT_NO_FATAL_FAILURE(fillWithArrivalsQueued(5));
    ASSERT_NO_FATAL_FAILURE(wakeAndSettle());
    ASSERT_EQ(log.count(" trying again in 3600.0 s"), 1) << testing::PrintToString(log.lines());
    const std::size_t linesBefore = log.lines().size();
    const int attemptsBefore = log.count("Arrival ready: ");

    for (int wake = 0; wake < 120; ++wake) ASSERT_NO_FATAL_FAILURE(wakeAndSettle(true));
    const auto lines = log.lines();
    EXPECT_EQ(log.count("Arrival ready: ") - attemptsBefore, 0) << "attempts during the pause";
    EXPECT_EQ(lines.size() - linesBefore, 0u)
        << testing::PrintToString(std::vector<std::string>(lines.begin() + static_cast<long>(linesBefore), lines.end()));
    EXPECT_EQ(log.count("Incremental attempt completed"), 0);
    EXPECT_GT(secondsUntilRetry(), 1800) << "a wake brought the retry closer";
    EXPECT_EQ(loop.call([&] { return worker->status().availableRoots; }), 2) << "the streams stopped";
    EXPECT_EQ(library.value("SELECT COUNT(*) FROM incoming_queue WHERE state='waiting';"), "5");

    // A root that goes away meanwhile is let go at once.
    fs::create_directories(path("Elsewhere"));
    fs::rename(path("B"), path("Elsewhere/B"));
    loop.call([&] { worker->wake(true); });
    EXPECT_EQ(loop.call([&] { return worker->status().unavailableRoots; }), 1);

    MonitorClient::send(MonitorCommand::Action::stopForUpdate, library.db());
    loop.call([&] { worker->wake(true); });
    EXPECT_TRUE(terminated);
}
