// The veradon-monitor program end to end: a temporary home, a library scanned and registered by
// veradon-scan --monitor, the agent as a child process on the test's private session bus, and a
// stub notification server in this process.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/base/SharedAppContainer.hpp"
#include "core/incoming/MonitorCommand.hpp"
#include "core/media/VideoContentExtractorFactory.hpp"
#include "core/model/library/FileIdentitySnapshot.hpp"
#include "core/monitor/MonitorClient.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/settings/MonitorConfiguration.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "monitor/indexing/IndexPreparation.hpp"
#include "monitor/runtime/MonitorRuntime.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/process/TerminationSignalPipe.hpp"
#include "platform/tags/UserTagsAttribute.hpp"
#include "platform/tags/XdgTagsAttribute.hpp"
#include "support/AgentProcess.hpp"
#include "support/ChildProcess.hpp"
#include "support/FfmpegClips.hpp"
#include "monitor/MonitorTestSupport.hpp"
#include "support/NotificationServerStub.hpp"
#include "support/PrivateBusDaemon.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"
#include "support/UnprivilegedRun.hpp"

using namespace veradon;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test::AgentProcess;

// How many times its usual time a wait is given: the limit only ends a run that hangs, and the agent
// checks arrivals several times slower while every core is busy with other work.
constexpr int kLoadAllowance = 5;

// Polls every 100 ms until the predicate holds or the time (`usual` times the load allowance) is up.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::seconds usual) {
    const auto deadline = std::chrono::steady_clock::now() + usual * kLoadAllowance;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

class MonitorProgram : public ::testing::Test {
protected:
    void SetUp() override {
        VERADON_REQUIRE_FFMPEG();
        for (const char* name : {"home", "data", "cache", "config"}) fs::create_directories(dir / name);
        fs::create_directories(library);
        fs::create_directories(elsewhere);
        ASSERT_TRUE(test::makeClip(library / "original.mp4", "testsrc2=size=320x240:rate=25:duration=4",
                                   {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
        ASSERT_TRUE(test::makeClip(elsewhere / "unrelated.mp4", "mandelbrot=size=320x240:rate=25",
                                   {"-t", "4", "-c:v", "libx264", "-pix_fmt", "yuv420p"}));
        ASSERT_TRUE(test::runFfmpeg({"-i", (library / "original.mp4").string(), "-vf", "scale=256:192", "-c:v",
                                     "libx264", "-crf", "30", (elsewhere / "reencoded.mp4").string()}));
        const auto scan = test::runProgram(VERADON_SCAN_PROGRAM, {"--monitor", library.string()});
        ASSERT_EQ(test::exitStatus(scan.termination), 0) << scan.standardError;
        database = FingerprintStore::defaultDatabaseURL();
        prepareLibrary();
        inspector.emplace(database);
    }

    // Indexes the library's files ahead of time, as the agent does when the machine is idle.
    void prepareLibrary(const std::vector<std::string>& names = {"original.mp4"}) {
        auto store = std::make_shared<FingerprintStore>(database);
        auto scanner = std::make_shared<VideoScanner>(store, VideoContentExtractorFactory::makeDefault());
        std::vector<FileURL> urls;
        for (const auto& name : names) urls.push_back(FileURL((library / name).string()));
        const auto assets = scanner->loadMetadata(urls, true);
        ASSERT_EQ(assets.size(), names.size());
        for (auto asset : assets) {
            scanner->quickExactSignature(asset);
            asset = scanner->ensureExactHash(asset, true);
            asset = IndexPreparation::prepareVisualFingerprintsForIndex(*scanner, asset, 6);
            store->saveIdentitySnapshot(VideoAsset::FileIdentitySnapshot::capture(asset.url), asset.url);
        }
    }

    std::string value(const std::string& sql) { return test::valueOf(*inspector, sql); }
    std::vector<std::string> events() {
        return test::rowsOf(*inspector, "SELECT new_asset_path FROM incoming_duplicate_events ORDER BY new_asset_path;");
    }
    std::optional<MonitorStatus> status() {
        FingerprintStore store(database);
        return store.monitorStatus();
    }
    bool hasState(MonitorStatus::State state) {
        const auto current = status();
        return current && current->state == state;
    }
    // Copies in two steps (write elsewhere, then rename in), as a file manager does.
    void arrive(const fs::path& source, const std::string& name) {
        fs::copy_file(source, dir / "staging.tmp", fs::copy_options::overwrite_existing);
        fs::rename(dir / "staging.tmp", library / name);
    }

    test::TempDir dir;
    test::ScopedEnvironmentVariable home{"HOME", (dir / "home").c_str()};
    test::ScopedEnvironmentVariable data{"XDG_DATA_HOME", (dir / "data").c_str()};
    test::ScopedEnvironmentVariable cache{"XDG_CACHE_HOME", (dir / "cache").c_str()};
    test::ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    // The build machine's load belongs to other work: the agent's passes must not wait for it.
    test::ScopedEnvironmentVariable idle{"VERADON_IGNORE_SYSTEM_LOAD", "1"};
    const fs::path library = fs::canonical(dir.path()) / "Library";
    const fs::path elsewhere = fs::canonical(dir.path()) / "Elsewhere";
    fs::path database;
    std::optional<SQLiteDatabase> inspector;
};

// A nice value and an I/O scheduling class (0 none, 1 real time, 2 best effort, 3 idle).
struct Priority {
    int nice = 0;
    long ioClass = 0;
    bool operator==(const Priority&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Priority& priority) {
        return out << "nice " << priority.nice << ", I/O class " << priority.ioClass;
    }
};

constexpr long kIdleIOClass = 3;

long ioClassOf(pid_t pid) { return ::syscall(SYS_ioprio_get, 1 /* IOPRIO_WHO_PROCESS */, pid) >> 13; }

// The nice value of a process's main thread, from /proc/PID/stat.
int niceOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
    }
    return std::stoi(field); // field 19
}

// How to start the agent three nice steps below this test and, when this test runs as root,
// without the right to raise a priority again (CAP_SYS_NICE), as an ordinary user would run it:
// the program and its arguments, and the nice value the agent starts with.
struct LoweredStart {
    fs::path program;
    std::vector<std::string> arguments;
    int startingNice = 0;
};
LoweredStart loweredStart(const fs::path& agent) {
    LoweredStart start{"/usr/bin/nice", {"-n", "3", agent.string()}, std::min(19, ::getpriority(PRIO_PROCESS, 0) + 3)};
    if (::geteuid() == 0 && fs::exists("/usr/bin/setpriv")) {
        start.arguments.insert(start.arguments.begin(), {"--inh-caps=-sys_nice", "--bounding-set=-sys_nice", "--", "/usr/bin/nice"});
        start.program = "/usr/bin/setpriv";
    }
    return start;
}

} // namespace

TEST_F(MonitorProgram, ACopyAndAReencodedCopyAreReportedOnceAndAnUnrelatedClipIsNot) {
    // The agent in a folder of its own, beside a stand-in `veradon` that writes down its arguments
    // and its priority.
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(VERADON_MONITOR_PROGRAM, bin / "veradon-monitor");
    fs::copy_file(test::helperProgram("veradon-priority-probe"), bin / "veradon");
    test::NotificationServerStub server;
    const auto start = loweredStart(bin / "veradon-monitor");
    AgentProcess agent(start.program, start.arguments);
    ASSERT_TRUE(waitFor([&] { return hasState(MonitorStatus::State::watching); }, 30s));
    // The agent's own work runs at background priority.
    EXPECT_EQ(niceOf(agent.pid()), std::max(10, start.startingNice));
    EXPECT_EQ(ioClassOf(agent.pid()), kIdleIOClass);
    EXPECT_EQ(status()->processID, agent.pid());
    EXPECT_EQ(status()->availableRoots, 1);
    EXPECT_EQ(status()->notificationAuthorization, "authorized");

    arrive(library / "original.mp4", "copy.mp4");
    ASSERT_TRUE(waitFor([&] { return events().size() == 1 && server.posted().size() == 1; }, 40s))
        << "events " << events().size() << ", notifications " << server.posted().size();
    EXPECT_EQ(events(), std::vector<std::string>{(library / "copy.mp4").string()});
    const auto first = server.posted().at(0);
    EXPECT_EQ(first.summary, "Duplicate video found");
    EXPECT_EQ(first.body, "Open Veradon to review the copies. copy.mp4");
    EXPECT_EQ(first.appName, "Veradon");
    EXPECT_EQ(first.actions.at(0), "default");
    const auto tagEntries = tags::readUserTagEntries(library / "copy.mp4");
    ASSERT_EQ(tagEntries.size(), 1u);
    EXPECT_EQ(tags::entryName(tagEntries[0]), "Veradon: duplicate");
    EXPECT_EQ(tags::readXdgTags(library / "copy.mp4"), std::vector<std::string>{"Veradon: duplicate"});

    // A click opens the application beside the agent on the batch's review.
    server.click(first.id);
    ASSERT_TRUE(waitFor([&] { return fs::exists(bin / "veradon.args"); }, 60s));
    std::ifstream argsFile(bin / "veradon.args");
    std::string reviewArgument;
    std::string link;
    std::getline(argsFile, reviewArgument);
    std::getline(argsFile, link);
    const std::string review = value("SELECT id FROM monitor_batches;");
    EXPECT_EQ(reviewArgument, "--tessalin-incoming-review=" + review);
    EXPECT_EQ(link, "veradon://incoming-review/" + review);
    // The application opened for the user runs at the priority the agent started with, not as the
    // agent's background work.
    Priority opened{-100, -1};
    std::ifstream(bin / "veradon.priority") >> opened.nice >> opened.ioClass;
    const long ownIOClass = ioClassOf(0);
    EXPECT_EQ(opened, (Priority{start.startingNice, ownIOClass}));
    if (ownIOClass != kIdleIOClass) {
        EXPECT_NE(opened.ioClass, kIdleIOClass);
    }

    arrive(elsewhere / "unrelated.mp4", "unrelated.mp4");
    arrive(elsewhere / "reencoded.mp4", "re&encoded.mp4");
    const bool reported = waitFor([&] { return events().size() == 2 && server.posted().size() == 2; }, 60s);
    ASSERT_TRUE(reported) << "events " << events().size() << ", notifications " << server.posted().size();
    EXPECT_EQ(events(), (std::vector<std::string>{(library / "copy.mp4").string(), (library / "re&encoded.mp4").string()}));
    // The body carries the file name as text, escaped for a server that reads markup. The second
    // notification takes the place of the first, still on screen, and counts its unreviewed copy.
    EXPECT_EQ(server.posted().at(1).body, "Open Veradon to review the copies. re&amp;encoded.mp4");
    EXPECT_EQ(server.posted().at(1).replacesID, first.id);
    EXPECT_EQ(server.posted().at(1).summary, "2 duplicate videos found");
    EXPECT_EQ(value("SELECT COUNT(*) FROM incoming_duplicate_events WHERE new_asset_path LIKE '%unrelated.mp4';"), "0");
}

TEST_F(MonitorProgram, AForegroundLeaseOfAnotherProcessMakesTheAgentWait) {
    test::NotificationServerStub server;
    AgentProcess agent;
    ASSERT_TRUE(waitFor([&] { return hasState(MonitorStatus::State::watching); }, 30s));
    {
        const auto lease = MonitorWorkloadLease::foreground(database);
        arrive(library / "original.mp4", "copy.mp4");
        ASSERT_TRUE(waitFor(
            [&] {
                const auto current = status();
                return current && current->state == MonitorStatus::State::waiting &&
                       current->reason == std::optional<std::string>("Waiting for the current file operation.");
            },
            60s));
        // Several two-second retries pass while the lease is held; no pass runs meanwhile.
        std::this_thread::sleep_for(5s);
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(value("SELECT COUNT(*) FROM incoming_queue WHERE state IN ('verifiedDuplicate', 'verifiedUnique');"), "0");
        EXPECT_TRUE(hasState(MonitorStatus::State::waiting));
    }
    ASSERT_TRUE(waitFor([&] { return events().size() == 1; }, 40s));
}

TEST_F(MonitorProgram, ReloadSecondAgentAndStopForUpdate) {
    AgentProcess agent;
    ASSERT_TRUE(waitFor([&] { return hasState(MonitorStatus::State::watching); }, 30s));
    FingerprintStore store(database);

    const Uuid reload = MonitorClient::send(MonitorCommand::Action::reload, store);
    ASSERT_TRUE(waitFor([&] { return value("SELECT acknowledged_at IS NOT NULL FROM monitor_commands WHERE id='" + reload.text() + "';") == "1"; }, 60s));

    {
        AgentProcess second;
        const auto output = second.exited(60s);
        ASSERT_TRUE(output) << "a second agent keeps running";
        EXPECT_EQ(test::exitStatus(output->termination), 0) << output->standardError;
        EXPECT_EQ(status()->processID, agent.pid());
    }

    MonitorCommand elsewhereCommand;
    elsewhereCommand.action = MonitorCommand::Action::stopForUpdate;
    elsewhereCommand.targetProcessID = agent.pid() + 100000;
    store.saveMonitorCommand(elsewhereCommand);
    const Uuid stop = MonitorClient::send(MonitorCommand::Action::stopForUpdate, store);
    const auto output = agent.exited(30s);
    ASSERT_TRUE(output) << "the agent did not stop";
    EXPECT_EQ(test::exitStatus(output->termination), 0) << output->standardError;
    EXPECT_EQ(status()->state, MonitorStatus::State::stopped);
    EXPECT_EQ(status()->processID, 0);
    EXPECT_EQ(value("SELECT acknowledged_at IS NOT NULL FROM monitor_commands WHERE id='" + stop.text() + "';"), "1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM monitor_commands WHERE acknowledged_at IS NULL;"), "0");
    EXPECT_NE(MonitorWorkloadLease::tryBackground(database, true), nullptr) << "the single-instance lock is free";
}

TEST_F(MonitorProgram, ATerminationSignalDuringACheckStopsTheAgentCleanly) {
    // A raw H.264 stream has no duration for the media library, so its check asks the FFmpeg tools.
    // Those are stand-ins here that note their process id and then wait: while one waits, the check
    // is in progress, until the agent ends it.
    const fs::path stream = elsewhere / "stream.h264";
    ASSERT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", "-f", "h264", stream.string()}));
    const fs::path tools = dir / "tools";
    const fs::path started = tools / "started";
    fs::create_directories(tools);
    for (const char* name : {"ffmpeg", "ffprobe"}) {
        std::ofstream(tools / name) << "#!/bin/sh\necho $$ > '" << started.string() << ".tmp' && mv '" << started.string()
                                    << ".tmp' '" << started.string() << "'\nexec sleep 600\n";
        fs::permissions(tools / name, fs::perms::owner_all);
    }
    test::ScopedEnvironmentVariable ffmpeg{"PLV_FFMPEG_PATH", (tools / "ffmpeg").c_str()};
    test::ScopedEnvironmentVariable ffprobe{"PLV_FFPROBE_PATH", (tools / "ffprobe").c_str()};

    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string signal = TerminationSignalPipe::name(number);
        SCOPED_TRACE(signal);
        fs::remove(started);
        AgentProcess agent;
        ASSERT_TRUE(waitFor([&] { return hasState(MonitorStatus::State::watching) && status()->processID == agent.pid(); }, 30s));
        const std::string name = "stalled-" + std::to_string(number) + ".mp4";
        arrive(stream, name);
        ASSERT_TRUE(waitFor([&] { return fs::exists(started); }, 120s)) << "the check did not reach the FFmpeg tools";
        pid_t tool = 0;
        std::ifstream(started) >> tool;
        ASSERT_GT(tool, 0);

        ASSERT_EQ(::kill(agent.pid(), number), 0);
        const auto output = agent.exited(60s);
        ASSERT_TRUE(output) << "the agent did not end";
        EXPECT_EQ(test::exitStatus(output->termination), 0) << output->standardError;
        EXPECT_NE(output->standardError.find("received " + signal + ", stopping"), std::string::npos)
            << output->standardError;
        // It said it stopped, let go of the single-instance lease and ended the check's tool.
        EXPECT_TRUE(hasState(MonitorStatus::State::stopped));
        EXPECT_EQ(status()->processID, 0);
        EXPECT_NE(MonitorWorkloadLease::tryBackground(database, true), nullptr) << "the single-instance lock is free";
        EXPECT_TRUE(waitFor([&] { return ::kill(tool, 0) != 0 && errno == ESRCH; }, 10s)) << "the tool still runs";
        // The interrupted check left no verdict: the file waits for the next start.
        EXPECT_EQ(value("SELECT state FROM incoming_queue WHERE path = '" + (library / name).string() + "';"), "waiting");
        EXPECT_TRUE(events().empty());
        fs::remove(library / name);
    }
}

// The desktop session's bus goes away under the running agent (session and system bus alike) and
// comes back: the agent logs the loss once per listener, keeps running, connects again, and then
// still notifies and answers a click.
TEST_F(MonitorProgram, TheAgentOutlivesItsBusAndNotifiesAgainOnceItIsBack) {
    test::PrivateBusDaemon daemon(dir / "bus");
    test::ScopedEnvironmentVariable session("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str());
    test::ScopedEnvironmentVariable system("DBUS_SYSTEM_BUS_ADDRESS", daemon.address().c_str());
    // The agent beside a stand-in `veradon`, its log written to a file this test reads as it goes.
    const fs::path bin = dir / "bin";
    const fs::path log = dir / "agent.log";
    fs::create_directories(bin);
    fs::copy_file(VERADON_MONITOR_PROGRAM, bin / "veradon-monitor");
    {
        std::ofstream script(bin / "veradon");
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n";
        std::ofstream agentScript(bin / "agent");
        agentScript << "#!/bin/sh\nexec \"$(dirname \"$0\")/veradon-monitor\" 2>>" << log << "\n";
    }
    fs::permissions(bin / "veradon", fs::perms::owner_all);
    fs::permissions(bin / "agent", fs::perms::owner_all);
    const auto logLines = [&](const std::string& text) {
        std::ifstream file(log);
        int count = 0;
        for (std::string line; std::getline(file, line);) count += line.find(text) != std::string::npos;
        return count;
    };
    const std::vector<std::string> listeners = {"session bus for notification clicks", "session bus for notifications",
                                                "system bus for wake notifications"};

    std::optional<test::NotificationServerStub> server(std::in_place);
    AgentProcess agent(bin / "agent");
    ASSERT_TRUE(waitFor([&] { return hasState(MonitorStatus::State::watching); }, 30s));
    server.reset(); // the stub's own loop must not run on the bus that goes away

    daemon.kill();
    for (const auto& listener : listeners) {
        ASSERT_TRUE(waitFor([&] { return logLines("Lost the " + listener) == 1; }, 20s)) << listener;
    }
    EXPECT_FALSE(agent.exited(0s)) << "the agent ended with its bus";

    daemon.restart();
    for (const auto& listener : listeners) {
        ASSERT_TRUE(waitFor([&] { return logLines("Connected to the " + listener.substr(0, listener.find(" for ")) +
                                                  " again" + listener.substr(listener.find(" for "))) == 1; },
                            30s))
            << listener;
    }
    EXPECT_FALSE(agent.exited(0s)) << "the agent ended when its bus came back";

    server.emplace();
    arrive(library / "original.mp4", "copy.mp4");
    ASSERT_TRUE(waitFor([&] { return server->posted().size() == 1; }, 40s));
    server->click(server->posted().at(0).id);
    ASSERT_TRUE(waitFor([&] { return fs::exists(bin / "veradon.args"); }, 10s));
    for (const auto& listener : listeners) EXPECT_EQ(logLines("Lost the " + listener), 1) << listener;
    EXPECT_EQ(logLines("terminate called"), 0);
}

// Every kind the scan indexes is a kind the agent keeps: a library of a .wmv and an .mp4 loses no row
// at either of two agent starts, and a re-encoded copy of the .wmv arriving is reported.
TEST_F(MonitorProgram, ALibraryOfEveryVideoTypeKeepsItsRowsAcrossAgentStarts) {
    ASSERT_TRUE(test::makeClip(library / "clip.wmv", "mandelbrot=size=320x240:rate=25", {"-t", "4", "-c:v", "wmv2"}));
    ASSERT_TRUE(test::runFfmpeg({"-i", (library / "clip.wmv").string(), "-vf", "scale=256:192", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", "-crf", "28", (elsewhere / "from-wmv.mp4").string()}));
    const auto scan = test::runProgram(VERADON_SCAN_PROGRAM, {"--monitor", library.string()});
    ASSERT_EQ(test::exitStatus(scan.termination), 0) << scan.standardError;
    prepareLibrary({"original.mp4", "clip.wmv"});
    const auto rows = [&] { return test::rowsOf(*inspector, "SELECT path, is_missing FROM fingerprints ORDER BY path;"); };
    const std::vector<std::string> present{(library / "clip.wmv").string() + "|0", (library / "original.mp4").string() + "|0"};
    ASSERT_EQ(rows(), present);

    test::NotificationServerStub server;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("agent start " + std::to_string(start));
        AgentProcess agent;
        // The start's whole-root reconciliation is done once the root's flag is cleared.
        ASSERT_TRUE(waitFor(
            [&] {
                return hasState(MonitorStatus::State::watching) &&
                       value("SELECT initial_reconciliation_pending FROM library_roots;") == "0";
            },
            30s));
        EXPECT_EQ(rows(), present);
        EXPECT_EQ(value("SELECT COUNT(*) FROM incoming_queue;"), "0");
        if (start == 2) {
            arrive(elsewhere / "from-wmv.mp4", "from-wmv.mp4");
            ASSERT_TRUE(waitFor([&] { return events().size() == 1; }, 60s))
                << value("SELECT state || ' ' || COALESCE(error_message, '') FROM incoming_queue;");
            EXPECT_EQ(events(), std::vector<std::string>{(library / "from-wmv.mp4").string()});
            EXPECT_EQ(value("SELECT COUNT(*) FROM incoming_duplicate_events WHERE CAST(event_json AS TEXT) LIKE '%clip.wmv%';"),
                      "1");
            EXPECT_EQ(value("SELECT state FROM incoming_queue;"), "verifiedDuplicate");
        }
        FingerprintStore store(database);
        MonitorClient::send(MonitorCommand::Action::stopForUpdate, store);
        const auto output = agent.exited(30s);
        ASSERT_TRUE(output) << "the agent did not stop";
    }
}

// A second name made for a library file (`ln`) is no move and no arrival: the original keeps its
// record, so once the second name is gone, a real copy downloaded into the library is reported.
TEST_F(MonitorProgram, AHardLinkInTheLibraryKeepsTheOriginalsRecord) {
    test::NotificationServerStub server;
    AgentProcess agent;
    ASSERT_TRUE(waitFor([&] { return hasState(MonitorStatus::State::watching); }, 30s));
    const std::string original = (library / "original.mp4").string();
    const std::string link = (library / "Favorites/original.mp4").string();
    fs::create_directories(library / "Favorites");
    fs::create_hard_link(original, link);
    // An unrelated clip after the link: once it is checked, the link's change is reconciled.
    arrive(elsewhere / "unrelated.mp4", "Favorites/unrelated.mp4");
    ASSERT_TRUE(waitFor([&] { return value("SELECT state FROM incoming_queue WHERE path LIKE '%unrelated.mp4';") == "verifiedUnique"; }, 60s));
    EXPECT_EQ(value("SELECT is_missing FROM fingerprints WHERE path='" + original + "';"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM fingerprints WHERE path='" + link + "';"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM incoming_queue WHERE path='" + link + "';"), "0");

    fs::remove(link);
    fs::create_directories(library / "Downloads");
    arrive(library / "original.mp4", "Downloads/original.mp4");
    ASSERT_TRUE(waitFor([&] { return events().size() == 1; }, 60s))
        << value("SELECT group_concat(path || ' ' || state, '; ') FROM incoming_queue;");
    EXPECT_EQ(events(), std::vector<std::string>{(library / "Downloads/original.mp4").string()});
    EXPECT_EQ(value("SELECT COUNT(*) FROM incoming_duplicate_events WHERE CAST(event_json AS TEXT) LIKE '%Favorites%';"), "0");
}

// The same clip downloaded twice into a library that holds it: each event advises keeping the
// library's own copy, the second too, although the first download is newer than it.
TEST_F(MonitorProgram, ASecondDownloadOfALibraryClipKeepsTheLibrarysCopy) {
    test::NotificationServerStub server;
    AgentProcess agent;
    ASSERT_TRUE(waitFor([&] { return hasState(MonitorStatus::State::watching); }, 30s));
    // The path of the copy the event of a download advises keeping.
    const auto keeperOf = [&](const std::string& name) {
        FingerprintStore store(database);
        for (const auto& event : store.incomingDuplicateEvents()) {
            if (event.newAsset.url.path() != (library / "Downloads" / name).string()) continue;
            for (const auto& asset : event.allAssets()) {
                if (asset.id == event.recommendedKeepAssetID) return asset.url.path();
            }
        }
        return std::string("none");
    };
    fs::create_directories(library / "Downloads");
    for (const auto& [name, count] : {std::pair<std::string, std::size_t>{"clip.mp4", 1}, {"clip (1).mp4", 2}}) {
        SCOPED_TRACE(name);
        arrive(library / "original.mp4", "Downloads/" + name);
        ASSERT_TRUE(waitFor([&] { return events().size() == count; }, 60s))
            << value("SELECT group_concat(path || ' ' || state, '; ') FROM incoming_queue;");
        EXPECT_EQ(keeperOf(name), (library / "original.mp4").string());
    }
    EXPECT_NE(value("SELECT CAST(event_json AS TEXT) FROM incoming_duplicate_events WHERE new_asset_path LIKE '%clip (1).mp4';")
                  .find("Downloads/clip.mp4"),
              std::string::npos)
        << "the first download is among the second one's copies";
}

// Emptying the cache leaves the library's files without rows. They were there all along: neither
// the next agent start nor a running agent told to reload queues, tags or reports them, while a copy
// that really arrives afterwards is still reported.
TEST_F(MonitorProgram, AClearedCacheIsNoFloodOfArrivals) {
    fs::create_directories(library / "Backup");
    fs::copy_file(library / "original.mp4", library / "Backup/original.mp4");
    test::MonitorLibrary::setModified(library / "Backup/original.mp4", 1.58e9); // 2020
    const auto scan = test::runProgram(VERADON_SCAN_PROGRAM, {"--monitor", library.string()});
    ASSERT_EQ(test::exitStatus(scan.termination), 0) << scan.standardError;
    prepareLibrary({"original.mp4", "Backup/original.mp4"});
    test::NotificationServerStub server;
    const auto reconciled = [&] {
        return hasState(MonitorStatus::State::watching) &&
               value("SELECT initial_reconciliation_pending FROM library_roots;") == "0";
    };
    const auto untouched = [&] {
        EXPECT_EQ(value("SELECT COUNT(*) FROM incoming_queue;"), "0");
        EXPECT_TRUE(events().empty());
        EXPECT_TRUE(tags::readXdgTags(library / "original.mp4").empty());
        EXPECT_EQ(value("SELECT COUNT(*) FROM monitor_outbox;"), "0");
    };
    const auto stopAgent = [&](AgentProcess& agent) {
        FingerprintStore store(database);
        MonitorClient::send(MonitorCommand::Action::stopForUpdate, store);
        ASSERT_TRUE(agent.exited(30s)) << "the agent did not stop";
    };
    {
        AgentProcess agent;
        ASSERT_TRUE(waitFor(reconciled, 30s));
        untouched();
        stopAgent(agent);
    }
    {
        SCOPED_TRACE("the next start after the cache was cleared");
        FingerprintStore(database).removeAllFingerprints();
        AgentProcess agent;
        ASSERT_TRUE(waitFor(reconciled, 30s));
        untouched();
        stopAgent(agent);
    }
    AgentProcess agent;
    ASSERT_TRUE(waitFor(reconciled, 30s));
    {
        SCOPED_TRACE("the start after that");
        untouched();
    }
    {
        SCOPED_TRACE("a running agent told to reload after the cache was cleared");
        FingerprintStore store(database);
        store.removeAllFingerprints();
        const Uuid reload = MonitorClient::send(MonitorCommand::Action::reload, store);
        ASSERT_TRUE(waitFor([&] { return value("SELECT acknowledged_at IS NOT NULL FROM monitor_commands WHERE id='" +
                                               reload.text() + "';") == "1" && reconciled(); },
                            30s));
        untouched();
    }
    // Real arrivals are checked as before: the second of two copies is a duplicate of the first.
    fs::create_directories(library / "Downloads");
    arrive(elsewhere / "unrelated.mp4", "Downloads/first.mp4");
    ASSERT_TRUE(waitFor([&] { return value("SELECT state FROM incoming_queue WHERE path LIKE '%first.mp4';") == "verifiedUnique"; }, 60s))
        << value("SELECT group_concat(path || ' ' || state, '; ') FROM incoming_queue;");
    arrive(elsewhere / "unrelated.mp4", "Downloads/second.mp4");
    ASSERT_TRUE(waitFor([&] { return events().size() == 1; }, 60s))
        << value("SELECT group_concat(path || ' ' || state, '; ') FROM incoming_queue;");
    EXPECT_EQ(events(), std::vector<std::string>{(library / "Downloads/second.mp4").string()});
    EXPECT_EQ(value("SELECT COUNT(*) FROM incoming_queue;"), "2");
}

// With hidden items and the inside of media bundles left out of the scan, copies that arrive there
// are left out by the agent too: no queue row, library row, event or tag, a log line each. With both
// settings on, such a copy is checked as any other.
TEST_F(MonitorProgram, ArrivalsTheScanSettingsLeaveOutAreNotChecked) {
    fs::create_directories(library / ".private");
    fs::create_directories(library / "Family.photoslibrary/originals/A");
    const auto configure = [&](bool on) {
        FingerprintStore store(database);
        MonitorConfiguration configuration(MonitorRuntime::currentConfiguration(store));
        configuration.scanHiddenFiles = on;
        configuration.scanInsideMediaBundles = on;
        store.saveMonitorConfiguration(configuration);
        return MonitorClient::send(MonitorCommand::Action::reload, store);
    };
    configure(false);
    test::NotificationServerStub server;
    AgentProcess agent;
    ASSERT_TRUE(waitFor([&] { return hasState(MonitorStatus::State::watching); }, 30s));

    const std::vector<std::string> leftOut{".private/copy.mp4", ".a-hidden-file.mp4", ".new-hidden/copy.mp4",
                                           "Family.photoslibrary/originals/A/copy.mp4"};
    for (const auto& name : leftOut) {
        if (name.starts_with(".new-hidden/")) {
            // A new hidden folder moved in whole.
            fs::create_directories(dir / "staging-folder");
            fs::copy_file(library / "original.mp4", dir / "staging-folder/copy.mp4");
            fs::rename(dir / "staging-folder", library / ".new-hidden");
        } else {
            arrive(library / "original.mp4", name);
        }
    }
    // An ordinary arrival after them: once it is checked, their changes were reconciled.
    arrive(elsewhere / "unrelated.mp4", "sentinel.mp4");
    ASSERT_TRUE(waitFor([&] { return value("SELECT state FROM incoming_queue WHERE path LIKE '%sentinel.mp4';") == "verifiedUnique"; }, 60s))
        << value("SELECT group_concat(path || ' ' || state, '; ') FROM incoming_queue;");
    EXPECT_EQ(value("SELECT COUNT(*) FROM incoming_queue;"), "1");
    EXPECT_TRUE(events().empty());
    for (const auto& name : leftOut) {
        SCOPED_TRACE(name);
        EXPECT_EQ(value("SELECT COUNT(*) FROM fingerprints WHERE path='" + (library / name).string() + "';"), "0");
        EXPECT_TRUE(tags::readXdgTags(library / name).empty());
        EXPECT_TRUE(tags::readUserTagEntries(library / name).empty());
    }

    const Uuid reload = configure(true);
    ASSERT_TRUE(waitFor([&] { return value("SELECT acknowledged_at IS NOT NULL FROM monitor_commands WHERE id='" +
                                           reload.text() + "';") == "1"; },
                        30s));
    const std::vector<std::string> checked{".private/second.mp4", "Family.photoslibrary/originals/A/second.mp4"};
    for (const auto& name : checked) arrive(library / "original.mp4", name);
    ASSERT_TRUE(waitFor([&] { return events().size() == 2; }, 60s))
        << value("SELECT group_concat(path || ' ' || state, '; ') FROM incoming_queue;");
    EXPECT_EQ(events(), (std::vector<std::string>{(library / checked[0]).string(), (library / checked[1]).string()}));

    FingerprintStore store(database);
    MonitorClient::send(MonitorCommand::Action::stopForUpdate, store);
    const auto output = agent.exited(30s);
    ASSERT_TRUE(output) << "the agent did not stop";
    std::size_t lines = 0;
    for (auto at = output->standardError.find("the scan settings leave out"); at != std::string::npos;
         at = output->standardError.find("the scan settings leave out", at + 1)) {
        ++lines;
    }
    EXPECT_GE(lines, leftOut.size()) << output->standardError;
}

// A folder the user forgot stops being watched at the reload the application sends: a copy that
// arrives there is not queued, while a folder still watched goes on. The forgotten root's row and
// its files' rows stay.
TEST_F(MonitorProgram, AForgottenFolderIsNoLongerWatched) {
    const fs::path other = fs::canonical(dir.path()) / "Other";
    fs::create_directories(other);
    fs::copy_file(elsewhere / "unrelated.mp4", other / "unrelated.mp4");
    const auto scan = test::runProgram(VERADON_SCAN_PROGRAM, {"--monitor", other.string()});
    ASSERT_EQ(test::exitStatus(scan.termination), 0) << scan.standardError;
    test::NotificationServerStub server;
    AgentProcess agent;
    ASSERT_TRUE(waitFor([&] { return hasState(MonitorStatus::State::watching) && status()->availableRoots == 2; }, 30s));

    {
        FingerprintStore store(database);
        const auto roots = store.libraryRoots();
        const auto forgotten = std::find_if(roots.begin(), roots.end(), [&](const LibraryRoot& root) { return root.path == library.string(); });
        ASSERT_NE(forgotten, roots.end());
        store.stopWatchingLibraryRoot(forgotten->id);
        const Uuid reload = MonitorClient::send(MonitorCommand::Action::reload, store);
        ASSERT_TRUE(waitFor([&] { return value("SELECT acknowledged_at IS NOT NULL FROM monitor_commands WHERE id='" +
                                               reload.text() + "';") == "1"; },
                            30s));
    }
    ASSERT_TRUE(waitFor([&] { return status()->availableRoots == 1; }, 30s));

    arrive(library / "original.mp4", "copy.mp4");
    fs::copy_file(library / "original.mp4", dir / "staging.tmp");
    fs::rename(dir / "staging.tmp", other / "copy.mp4");
    // Once the copy in the watched folder is checked, the change of the forgotten one would have been
    // reconciled before it.
    ASSERT_TRUE(waitFor([&] { return value("SELECT state IN ('verifiedDuplicate', 'verifiedUnique') FROM incoming_queue "
                                           "WHERE path='" + (other / "copy.mp4").string() + "';") == "1"; },
                        60s))
        << value("SELECT group_concat(path || ' ' || state, '; ') FROM incoming_queue;");
    EXPECT_EQ(value("SELECT COUNT(*) FROM incoming_queue WHERE path='" + (library / "copy.mp4").string() + "';"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM incoming_duplicate_events WHERE new_asset_path='" + (library / "copy.mp4").string() + "';"), "0");
    EXPECT_TRUE(tags::readXdgTags(library / "copy.mp4").empty());
    EXPECT_EQ(value("SELECT monitor_enabled FROM library_roots WHERE path='" + library.string() + "';"), "0");
    EXPECT_EQ(value("SELECT is_missing FROM fingerprints WHERE path='" + (library / "original.mp4").string() + "';"), "0");
}

namespace {

// An account whose monitor is off: a temporary home and nothing started before the agent.
class MonitorNeverTurnedOn : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"home", "data", "cache", "config"}) fs::create_directories(dir / name);
    }
    // Every file and folder below the temporary home folders.
    std::vector<std::string> contents() const {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            paths.push_back(entry.path().lexically_relative(dir.path()).string());
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    test::TempDir dir;
    test::ScopedEnvironmentVariable home{"HOME", (dir / "home").c_str()};
    test::ScopedEnvironmentVariable data{"XDG_DATA_HOME", (dir / "data").c_str()};
    test::ScopedEnvironmentVariable cache{"XDG_CACHE_HOME", (dir / "cache").c_str()};
    test::ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
};

} // namespace

// The autostart entry starts the agent in every account: without a container, or with the monitor
// switched off, it logs one line, exits 0 and leaves the account as it found it.
TEST_F(MonitorNeverTurnedOn, TheAgentMakesNothingAndEnds) {
    const struct {
        const char* name;
        bool container;      // the shared container exists, with settings that leave the monitor off
        const char* because; // the end of the log line
    } cases[] = {
        {"no container", false, "Veradon has not been used on this account (no "},
        {"monitor off", true, "the monitor is switched off for this account."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.container) {
            DefaultsSuite settings(containerPaths::container() / SharedAppContainer::kSettingsFileName);
            ASSERT_TRUE(settings.set(settingsKeys::incomingMonitorEnabled, false));
        }
        const auto before = contents();
        const auto output = test::runProgram(VERADON_MONITOR_PROGRAM, {});
        EXPECT_EQ(test::exitStatus(output.termination), 0) << output.standardError;
        EXPECT_EQ(std::count(output.standardError.begin(), output.standardError.end(), '\n'), 1) << output.standardError;
        EXPECT_NE(output.standardError.find("VeradonMonitor has nothing to do: " + std::string(c.because)), std::string::npos)
            << output.standardError;
        EXPECT_EQ(contents(), before);
    }
}

// A settings file that cannot be read (not a corrupt one) says nothing about the monitor switch:
// the agent must not take it for "switched off" and end as if all were well, and veradon-scan
// --monitor must not report the switch saved. Both end with a failure, name the file, and leave it.
TEST_F(MonitorNeverTurnedOn, UnreadableSettingsEndTheAgentAndTheRegistrationWithAFailureAndStayAsTheyWere) {
    const fs::path library = dir / "library";
    fs::create_directories(library);
    const fs::path file = containerPaths::container() / SharedAppContainer::kSettingsFileName;
    {
        DefaultsSuite settings(file);
        ASSERT_TRUE(settings.set(settingsKeys::incomingMonitorEnabled, true));
    }
    const std::string stored = [&] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    fs::permissions(file, fs::perms::none);
    const struct {
        const char* name;
        const char* program;
        std::vector<std::string> arguments;
        std::string said; // in standard error
    } cases[] = {
        {"agent", VERADON_MONITOR_PROGRAM, {}, "VeradonMonitor did not start: its settings file " + file.string()},
        // The scan takes its settings from the file too, so it ends before it scans.
        {"scan --monitor", VERADON_SCAN_PROGRAM, {"--monitor", library.string()},
         "veradon-scan: cannot read the settings file " + file.string() + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = test::programReachableFrom(dir.path(), c.program);
        VERADON_OUTPUT_AS_ORDINARY_USER(output, dir.path(), [&] {
            const auto run = test::runProgram(program, c.arguments);
            return "status " + std::to_string(test::exitStatus(run.termination)) + "\n" + run.standardError;
        });
        EXPECT_FALSE(output.starts_with("status 0\n")) << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_EQ(output.find("switched off"), std::string::npos) << output;
        fs::permissions(file, fs::perms::owner_read);
        std::ifstream in(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), stored);
        fs::permissions(file, fs::perms::none);
    }
}
