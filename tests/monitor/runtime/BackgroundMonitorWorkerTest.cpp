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
#include "monitor/MonitorTestSupport.hpp"
#include "monitor/runtime/BackgroundMonitorWorker.hpp"
#include "support/CapturedLog.hpp"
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
                [] { return std::set<std::string>(); }, [this] { terminated = true; }},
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
    std::jthread runner{[this] { loop.run(); }};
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
