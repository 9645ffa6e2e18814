// Figures of the monitor agent's watching and notifying:
//  - watch set-up: opening a stream over a tree of 10,000 folders;
//  - burst latency: 10,000 new files written into a watched root, from the last write to the moment
//    every one of them is in the incoming queue (stream batching plus reconciliation);
//  - idle CPU: the running veradon-monitor with one watched root, over a minute (--idle-seconds N);
//  - enqueue to notification: an outbox entry written, to the moment the dispatcher hands its batch
//    to the notification server;
//  - a large arrival: N one-second clips (default 5,000) moved at once into a watched library of a
//    few prepared clips of the same length, with the running veradon-monitor on a private session
//    bus with a stand-in notification server: files checked per second, CPU per checked file at the
//    start and at the end, peak memory and the notifications posted, over --arrival-seconds (180).
//    The pieces are cut from one test pattern, so most are found to be copies of one another: every
//    event lists the earlier ones, the hard case for the check's candidates and the notifications;
//    then what the arrivals not checked yet wait for, and the size of the notification batches' lists;
//  - a large distinct arrival: the same, with every clip a picture of its own (cellular automata and
//    games of life from per-clip rules and seeds), so the agent's cost per file is not that of the
//    growing lists of copies;
//  - a large remuxed arrival: the same, with the clips 50 copies each of N / 50 pictures, every copy
//    in another container or with other metadata (no two byte-identical), so each file has at most 49
//    earlier arrivals that can match among all the earlier arrivals of its length.
//  Each arrival case prints the files checked in each minute of the run, and CPU per checked file in
//  its first and last fifth (a check that costs the same throughout keeps their ratio near 1).
//
//   monitor-agent-bench [--folders N] [--files N] [--idle-seconds N] [--arrivals N] [--arrival-seconds N]
//                       [--only watch|burst|notify|idle|arrival|distinct|remux] [--agent PROGRAM]

#include <algorithm>
#include <atomic>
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
#include "platform/files/paths/Bookmark.hpp"
#include "platform/log/Log.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/model/library/FileIdentitySnapshot.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "monitor/indexing/IndexPreparation.hpp"
#include "platform/process/ChildProcess.hpp"
#include "support/ChildProcess.hpp"
#include "support/FfmpegClips.hpp"
#include "support/NotificationServerStub.hpp"
#include "support/PrivateBusDaemon.hpp"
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

// Points HOME and XDG_* into `dir` and registers `dir`/Lib as a watched root with the monitor on.
void makeAgentHome(const fs::path& dir) {
    for (const char* name : {"home", "data", "cache", "config", "Lib"}) fs::create_directories(dir / name);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    FingerprintStore store;
    addRoot(store, dir / "Lib");
    IncomingMonitorSettings monitoring{true, false, true, true, false};
    store.saveMonitorConfiguration(MonitorConfiguration(monitoring, false, true));
}

// The value of a field of /proc/PID/status in kB ("VmRSS", "VmHWM").
long statusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return 0;
}

void idleCPU(int seconds) {
    test::TempDir dir;
    makeAgentHome(dir.path());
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
        [&](const std::vector<IncomingDuplicateEvent>&, std::size_t, const IncomingReviewRequest&) {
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

// Indexes the library's clips ahead of the arrival, as the agent does when the machine is idle.
void prepareLibrary(const std::vector<fs::path>& clips) {
    auto store = std::make_shared<FingerprintStore>();
    auto scanner = std::make_shared<VideoScanner>(store, VideoContentExtractorFactory::makeDefault());
    std::vector<FileURL> urls;
    for (const auto& clip : clips) urls.push_back(FileURL(clip.string()));
    for (auto asset : scanner->loadMetadata(urls, true)) {
        scanner->quickExactSignature(asset);
        asset = scanner->ensureExactHash(asset, true);
        asset = IndexPreparation::prepareVisualFingerprintsForIndex(*scanner, asset, 6);
        store->saveIdentitySnapshot(VideoAsset::FileIdentitySnapshot::capture(asset.url), asset.url);
    }
}

struct ArrivalSample {
    double seconds = 0;
    double cpu = 0;
    long checked = 0;
    long rssKB = 0;
};

// CPU seconds per checked file between two samples, or 0 when none was checked between them.
double cpuPerFile(const ArrivalSample& from, const ArrivalSample& to) {
    return to.checked > from.checked ? (to.cpu - from.cpu) / static_cast<double>(to.checked - from.checked) : 0.0;
}

// One-second pieces of one long test pattern, all of the library's length: `count` files in `staging`.
bool makePatternPieces(const fs::path& staging, int count) {
    return test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=" + std::to_string(count),
                            "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-f", "segment", "-segment_time",
                            "1", "-reset_timestamps", "1", (staging / "clip-%05d.mp4").string()});
}

// `count` one-second clips in `staging`, each a picture of its own: a chaotic cellular automaton or a
// game of life started from the clip's own seed. Each ffmpeg run makes a few dozen clips, four run at once.
bool makeDistinctPieces(const fs::path& staging, int count) {
    static const int chaoticRules[] = {30, 45, 54, 60, 73, 86, 89, 90, 101, 105, 110, 124, 135, 137, 149, 150, 169, 193};
    const auto source = [](int k) {
        const std::string seed = std::to_string(k + 1);
        if (k % 2 == 0) {
            const int rule = chaoticRules[(k / 2) % std::size(chaoticRules)];
            return "cellauto=size=64x48:rate=10:rule=" + std::to_string(rule) + ":seed=" + seed +
                   ":random_fill_ratio=0.5";
        }
        return "life=size=64x48:rate=10:ratio=0.4:mold=10:seed=" + seed;
    };
    const int perRun = 40;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (int first = next.fetch_add(perRun); first < count && !failed; first = next.fetch_add(perRun)) {
            const int last = std::min(count, first + perRun);
            std::vector<std::string> inputs, outputs;
            for (int k = first; k < last; ++k) {
                inputs.insert(inputs.end(), {"-f", "lavfi", "-t", "1", "-i", source(k)});
                char name[32];
                std::snprintf(name, sizeof name, "clip-%05d.mp4", k);
                outputs.insert(outputs.end(), {"-map", std::to_string(k - first), "-c:v", "libx264", "-pix_fmt",
                                               "yuv420p", "-g", "10", (staging / name).string()});
            }
            inputs.insert(inputs.end(), outputs.begin(), outputs.end());
            if (!test::runFfmpeg(inputs)) failed = true;
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back(work);
    for (auto& worker : workers) worker.join();
    return !failed;
}

// `count` one-second clips in `staging`: copies of count / 50 pictures (at least one), 50 each (fewer
// when `count` is smaller), remuxed without re-encoding into MP4, Matroska or QuickTime, each with a
// comment of its own length, so no two copies have the same bytes or, within a container, the same size.
bool makeRemuxedCopies(const fs::path& staging, int count) {
    const int copiesPerPicture = std::min(count, 50);
    const int pictureCount = std::max(1, count / copiesPerPicture);
    const fs::path pictures = staging.parent_path() / "pictures";
    fs::create_directories(pictures);
    if (!makeDistinctPieces(pictures, pictureCount)) return false;
    static const char* const containers[] = {"mp4", "mkv", "mov"};
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (int picture = next++; picture < pictureCount && !failed; picture = next++) {
            char source[32];
            std::snprintf(source, sizeof source, "clip-%05d.mp4", picture);
            std::vector<std::string> arguments{"-i", (pictures / source).string()};
            for (int copy = 0; copy < copiesPerPicture; ++copy) {
                char name[48];
                std::snprintf(name, sizeof name, "copy-%03d-%02d.%s", picture, copy, containers[copy % 3]);
                arguments.insert(arguments.end(), {"-map", "0", "-c", "copy", "-metadata",
                                                   "comment=" + std::string(static_cast<std::size_t>(copy) + 1, 'c'),
                                                   (staging / name).string()});
            }
            if (!test::runFfmpeg(arguments)) failed = true;
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back(work);
    for (auto& worker : workers) worker.join();
    fs::remove_all(pictures);
    return !failed;
}

// The files checked in each minute of the run (a last, shorter stretch scaled to a minute).
std::string filesPerMinute(const std::vector<ArrivalSample>& samples) {
    std::string text;
    const auto checkedAt = [&](double seconds) {
        long checked = 0;
        for (const auto& sample : samples) {
            if (sample.seconds <= seconds) checked = sample.checked;
        }
        return checked;
    };
    const double end = samples.back().seconds;
    for (double from = 0; from < end; from += 60) {
        const double to = std::min(end, from + 60);
        if (to - from < 1) break;
        const double perMinute = static_cast<double>(checkedAt(to) - checkedAt(from)) * 60.0 / (to - from);
        text += (text.empty() ? "" : ", ") + std::to_string(std::lround(perMinute));
    }
    return text;
}

enum class ArrivalKind { pattern, distinct, remux };

void largeArrival(int arrivals, int seconds, const fs::path& program, ArrivalKind kind) {
    const char* name = kind == ArrivalKind::pattern    ? "large arrival"
                       : kind == ArrivalKind::distinct ? "large distinct arrival"
                                                       : "large remuxed arrival";
    if (test::ffmpegProgram().empty()) {
        std::printf("%s: ffmpeg is not installed\n", name);
        return;
    }
    test::TempDir dir;
    makeAgentHome(dir.path());
    // The library: a few clips of one second, indexed and prepared.
    const std::vector<std::string> sources = {"testsrc2=size=96x72:rate=10:duration=1", "mandelbrot=size=96x72:rate=10",
                                              "smptebars=size=96x72:rate=10:duration=1",
                                              "cellauto=size=96x72:rate=10:rule=30:seed=30"};
    std::vector<fs::path> library;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        library.push_back(dir / "Lib" / ("library-" + std::to_string(i) + ".mp4"));
        if (!test::makeClip(library.back(), sources[i], {"-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p"})) {
            std::printf("%s: the library clips could not be made\n", name);
            return;
        }
    }
    const auto scan = test::runProgram(VERADON_SCAN_PROGRAM, {"--monitor", (dir / "Lib").string()});
    if (test::exitStatus(scan.termination) != 0) {
        std::printf("%s: the library scan failed: %s\n", name, scan.standardError.c_str());
        return;
    }
    prepareLibrary(library);
    fs::create_directories(dir / "staging");
    const auto generation = Clock::now();
    const auto makePieces = kind == ArrivalKind::pattern    ? makePatternPieces
                            : kind == ArrivalKind::distinct ? makeDistinctPieces
                                                            : makeRemuxedCopies;
    if (!makePieces(dir / "staging", arrivals)) {
        std::printf("%s: the arriving clips could not be made\n", name);
        return;
    }
    std::vector<fs::path> pieces;
    for (const auto& entry : fs::directory_iterator(dir / "staging")) pieces.push_back(entry.path());
    std::printf("%s: %zu clips made in %.1f s\n", name, pieces.size(), secondsSince(generation));

    test::PrivateBusDaemon bus(dir / "bus");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ::setenv("VERADON_IGNORE_SYSTEM_LOAD", "1", 1);
    test::NotificationServerStub server;
    const auto database = FingerprintStore::defaultDatabaseURL();
    auto agent = veradon::ChildProcess::spawn(program, {});
    std::thread drain([agent] { agent->collect(); });
    std::this_thread::sleep_for(std::chrono::seconds(3)); // start-up and the first reconciliation

    SQLiteDatabase inspector(database);
    const auto checked = [&] {
        auto statement = inspector.prepare(
            "SELECT COUNT(*) FROM incoming_queue WHERE state IN ('verifiedDuplicate','verifiedUnique','failed');");
        return statement.step() ? static_cast<long>(statement.columnInt64(0)) : 0L;
    };
    fs::create_directories(dir / "Lib" / "Arrived");
    const auto start = Clock::now();
    for (const auto& piece : pieces) fs::rename(piece, dir / "Lib" / "Arrived" / piece.filename());
    std::vector<ArrivalSample> samples;
    const double cpuAtStart = cpuSeconds(agent->pid());
    while (secondsSince(start) < seconds) {
        samples.push_back({secondsSince(start), cpuSeconds(agent->pid()) - cpuAtStart, checked(),
                           statusKilobytes(agent->pid(), "VmRSS")});
        if (samples.back().checked >= static_cast<long>(pieces.size())) break;
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    const long peakKB = statusKilobytes(agent->pid(), "VmHWM");
    // What the arrivals not yet checked wait for, and what the notification batches store.
    std::string waiting;
    {
        auto states = inspector.prepare(
            "SELECT state, COALESCE(error_message,''), COUNT(*) FROM incoming_queue\n"
            "WHERE state NOT IN ('verifiedDuplicate','verifiedUnique','failed') GROUP BY 1, 2 ORDER BY 3 DESC;");
        while (states.step()) {
            const auto reason = states.columnText(1).value_or("");
            waiting += (waiting.empty() ? "" : ", ") + std::to_string(states.columnInt64(2)) + " " +
                       states.columnText(0).value_or("") + (reason.empty() ? "" : " (" + reason + ")");
        }
    }
    double batchKB = 0;
    {
        auto batches = inspector.prepare("SELECT COALESCE(SUM(length(event_ids)),0) + "
                                         "COALESCE(SUM(length(carried_json)),0) FROM monitor_batches;");
        if (batches.step()) batchKB = static_cast<double>(batches.columnInt64(0)) / 1024.0;
    }
    agent->kill();
    drain.join();
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

    if (samples.empty()) {
        std::printf("%s: no sample was taken (--arrival-seconds must be positive)\n", name);
        return;
    }
    const ArrivalSample& last = samples.back();
    // CPU per file over the first and the last fifth of the run.
    const std::size_t fifth = std::max<std::size_t>(1, samples.size() / 5);
    const ArrivalSample origin{};
    const ArrivalSample& early = samples[std::min(fifth, samples.size() - 1)];
    const ArrivalSample& late = samples[samples.size() - 1 - std::min(fifth, samples.size() - 1)];
    long firstRSS = 0;
    for (const auto& sample : samples) {
        if (sample.rssKB > 0) {
            firstRSS = sample.rssKB;
            break;
        }
    }
    const double earlyMs = 1000.0 * cpuPerFile(origin, early);
    const double lateMs = 1000.0 * cpuPerFile(late, last);
    std::size_t replacing = 0;
    const auto posted = server.posted();
    for (const auto& notification : posted) replacing += notification.replacesID != 0 ? 1 : 0;
    std::printf("%s: %ld of %zu checked in %.1f s (%.2f files/s); CPU per checked file %.1f ms in the "
                "first fifth, %.1f ms in the last; memory %.1f MB at the start, %.1f MB at the end, peak %.1f MB; "
                "%zu notifications posted (%zu of them replacing the one on screen)\n",
                name, last.checked, pieces.size(), last.seconds, last.seconds > 0 ? last.checked / last.seconds : 0.0,
                earlyMs, lateMs, firstRSS / 1024.0,
                last.rssKB / 1024.0, peakKB / 1024.0, posted.size(), replacing);
    std::printf("%s: files checked per minute: %s; CPU per checked file in the last fifth %.2f times that of "
                "the first\n",
                name, filesPerMinute(samples).c_str(), earlyMs > 0 ? lateMs / earlyMs : 0.0);
    std::printf("%s: not checked at the end: %s; the notification batches store %.1f KB of event ids\n", name,
                waiting.empty() ? "none" : waiting.c_str(), batchKB);
}

} // namespace

int main(int argc, char** argv) {
    int folders = 10'000;
    int files = 10'000;
    int idleSeconds = 60;
    int arrivals = 5'000;
    int arrivalSeconds = 180;
    std::string only;
    fs::path agent = VERADON_MONITOR_PROGRAM;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--only") only = argv[i + 1];
        if (option == "--agent") agent = argv[i + 1];
        if (option == "--arrivals") arrivals = value;
        if (option == "--arrival-seconds") arrivalSeconds = value;
        if (option == "--folders") folders = value;
        if (option == "--files") files = value;
        if (option == "--idle-seconds") idleSeconds = value;
    }
    Log::setSink(&quietLog);
    const auto runs = [&](const char* name) { return only.empty() || only == name; };
    if (runs("watch")) watchSetUp(folders);
    if (runs("burst")) burstLatency(files);
    if (runs("notify")) enqueueToNotification();
    if (runs("idle")) idleCPU(idleSeconds);
    if (runs("arrival")) largeArrival(arrivals, arrivalSeconds, agent, ArrivalKind::pattern);
    if (runs("distinct")) largeArrival(arrivals, arrivalSeconds, agent, ArrivalKind::distinct);
    if (runs("remux")) largeArrival(arrivals, arrivalSeconds, agent, ArrivalKind::remux);
    return 0;
}
