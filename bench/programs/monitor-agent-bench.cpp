// Figures of the monitor agent's watching and notifying:
//  - watch set-up: opening a stream over a tree of 10,000 folders;
//  - burst latency: 10,000 new files written into a watched root, from the last write to the moment
//    every one of them is in the incoming queue (stream batching plus reconciliation);
//  - idle CPU: the running veradon-monitor with one watched root, over a minute (--idle-seconds N);
//  - enqueue to notification: an outbox entry written, to the moment the dispatcher hands its batch
//    to the notification server.
//
//   monitor-agent-bench [--folders N] [--files N] [--idle-seconds N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/monitor/MonitorClient.hpp"
#include "core/store/FingerprintStore.hpp"
#include "monitor/notify/IncomingNotificationDispatcher.hpp"
#include "monitor/runtime/AgentLoop.hpp"
#include "monitor/watching/IncomingFileEventIndexer.hpp"
#include "monitor/watching/LibraryMonitorService.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/Bookmark.hpp"
#include "platform/log/Log.hpp"
#include "platform/process/ChildProcess.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void quietLog(Log::Level, std::string_view, std::string_view) {}

LibraryRoot addRoot(FingerprintStore& store, const fs::path& folder) {
    LibraryRoot root;
    root.id = Uuid::random().text();
    root.bookmarkData = makeBookmarkData(folder);
    root.displayName = folder.filename().string();
    root.path = fs::canonical(folder).string();
    root.monitorEnabled = true;
    root.comparisonEnabled = true;
    store.upsertLibraryRoot(root);
    store.setLibraryRootMonitorEnabled(true, root.id);
    return *store.libraryRoot(root.id);
}

void watchSetUp(int folders) {
    test::TempDir dir;
    const int perLevel = 100;
    for (int i = 0; i < folders; ++i) fs::create_directories(dir / ("d" + std::to_string(i / perLevel)) / ("e" + std::to_string(i)));
    FileEventHub hub;
    const auto start = Clock::now();
    const auto stream = hub.openStream({fs::canonical(dir.path()).string()}, kFileEventIdSinceNow, [](auto) {});
    const double seconds = secondsSince(start);
    std::printf("watch set-up: %d folders, %zu watches, %.1f ms%s\n", folders, hub.watchCount(), seconds * 1000.0,
                stream ? "" : " (the stream could not be opened)");
}

void burstLatency(int files) {
    test::TempDir dir;
    fs::create_directories(dir / "Lib");
    FingerprintStore store(dir / "db" / "fingerprints.sqlite");
    const LibraryRoot root = addRoot(store, dir / "Lib");
    AppSettingsSnapshot settings;
    settings.incomingMonitorEnabled = true;
    FileEventHub hub;
    QueueExecutor executor;
    LibraryMonitorService service(hub, executor);
    int reconciliations = 0;
    std::int64_t enqueued = 0;
    double reconciling = 0;
    service.start({root}, LibraryMonitorService::EventReplayMode::sinceNow, [&](const LibraryMonitorChange& change) {
        const auto start = Clock::now();
        const auto result = IncomingFileEventIndexer::enqueueChangedVideos(
            change, store.databaseURL(), [&] { return settings; }, "bench", std::nullopt);
        reconciling += secondsSince(start);
        ++reconciliations;
        enqueued += result.enqueued;
    });
    const auto burstStart = Clock::now();
    for (int i = 0; i < files; ++i) std::ofstream(dir / "Lib" / ("clip-" + std::to_string(i) + ".mp4")) << "x";
    const double burst = secondsSince(burstStart);
    const auto afterBurst = Clock::now();
    while (store.pendingQueueCount() < files && secondsSince(afterBurst) < 120) {
        hub.pump(std::chrono::milliseconds(20));
        executor.runPending();
    }
    const double latency = secondsSince(afterBurst);
    std::printf("burst: %d new files written in %.2f s; all queued %.2f s after the last write "
                "(%d reconciliations taking %.2f s, %lld enqueued, %d in the queue)\n",
                files, burst, latency, reconciliations, reconciling, static_cast<long long>(enqueued),
                store.pendingQueueCount());
}

double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // utime and stime are fields 14 and 15 of the line; the list starts at field 3.
    const double ticks = std::stod(fields.at(11)) + std::stod(fields.at(12));
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void idleCPU(int seconds) {
    test::TempDir dir;
    for (const char* name : {"home", "data", "cache", "config", "Lib"}) fs::create_directories(dir / name);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    {
        FingerprintStore store;
        addRoot(store, dir / "Lib");
        IncomingMonitorSettings monitoring{true, false, true, true, false};
        store.saveMonitorConfiguration(MonitorConfiguration(monitoring, false, true));
    }
    auto agent = veradon::ChildProcess::spawn(VERADON_MONITOR_PROGRAM, {});
    std::thread drain([agent] { agent->collect(); });
    std::this_thread::sleep_for(std::chrono::seconds(3)); // start-up and the first reconciliation
    const double before = cpuSeconds(agent->pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = cpuSeconds(agent->pid()) - before;
    agent->kill();
    drain.join();
    std::printf("idle agent: %.3f s of CPU in %d s (%.3f %%)\n", used, seconds, 100.0 * used / seconds);
}

void enqueueToNotification() {
    test::TempDir dir;
    FingerprintStore store(dir / "db" / "fingerprints.sqlite");
    fs::create_directories(dir / "in");
    std::ofstream(dir / "in" / "copy.mp4") << "copy";
    store.enqueueIncomingFile(FileURL((dir / "in" / "copy.mp4").string()), std::nullopt, Date::now(), Date::now());
    const auto item = store.nextQueueItemForProcessing();
    if (!item) {
        std::printf("enqueue to notification: no queue item could be claimed\n");
        return;
    }
    IncomingDuplicateEvent event;
    event.id = "bench-event";
    event.newAsset.id = "bench-new";
    event.newAsset.url = item->url;
    MatchDecision decision;
    decision.kind = MatchKind::exact;
    event.decisions = {decision};
    event.createdAt = Date::now();

    AgentLoop loop;
    Clock::time_point delivered{};
    IncomingNotificationDispatcher dispatcher(
        loop, store.databaseURL(),
        [&](const std::vector<IncomingDuplicateEvent>&, const IncomingReviewRequest&) {
            delivered = Clock::now();
            loop.quit();
        },
        [] { return std::set<std::string>(); }, [] { return true; });
    const auto start = Clock::now();
    store.commitIncomingDuplicate(event, *item);
    loop.post([&] { dispatcher.schedule(true); });
    loop.scheduleAfter(std::chrono::seconds(10), [&] { loop.quit(); });
    loop.run();
    dispatcher.stop();
    if (delivered == Clock::time_point{}) {
        std::printf("enqueue to notification: nothing was delivered within 10 s\n");
    } else {
        std::printf("enqueue to notification: %.3f s (the outbox holds a batch 1.25 s for companions)\n",
                    std::chrono::duration<double>(delivered - start).count());
    }
}

} // namespace

int main(int argc, char** argv) {
    int folders = 10'000;
    int files = 10'000;
    int idleSeconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--folders") folders = value;
        if (option == "--files") files = value;
        if (option == "--idle-seconds") idleSeconds = value;
    }
    Log::setSink(&quietLog);
    watchSetUp(folders);
    burstLatency(files);
    enqueueToNotification();
    idleCPU(idleSeconds);
    return 0;
}
