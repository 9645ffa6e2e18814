// What the veradon-monitor program leaves where other people may look: its log, given files whose
// names hold line breaks and terminal escapes, and the modes of its files. The agent runs as a
// child process on a scratch home whose library veradon-scan --monitor registered.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "core/store/FingerprintStore.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "platform/process/ChildProcess.hpp"
#include "support/AgentProcess.hpp"
#include "support/ChildProcess.hpp"
#include "support/OpenToOthers.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// Stops the agent as a logout does; its output once it has ended.
std::optional<veradon::ChildProcess::Output> stop(test::AgentProcess& agent) {
    ::kill(agent.pid(), SIGTERM);
    return agent.exited(test::kPatience);
}

class MonitorScratchHome : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"home", "data", "cache", "config"}) fs::create_directories(dir / name);
        fs::create_directories(library);
        const auto scan = test::runProgram(VERADON_SCAN_PROGRAM, {"--monitor", library.string()});
        ASSERT_EQ(test::exitStatus(scan.termination), 0) << scan.standardError;
    }

    bool watching() {
        FingerprintStore store(container / "fingerprints.sqlite");
        const auto status = store.monitorStatus();
        return status && status->state == MonitorStatus::State::watching;
    }
    // Writes a file beside the library and renames it in, as a download ends.
    void arrive(const std::string& name, const std::string& contents) {
        const auto staged = dir.write("staging.tmp", contents);
        fs::rename(staged, library / name);
    }

    test::UsualUmask umask;
    test::TempDir dir;
    test::ScopedEnvironmentVariable home{"HOME", (dir / "home").c_str()};
    test::ScopedEnvironmentVariable data{"XDG_DATA_HOME", (dir / "data").c_str()};
    test::ScopedEnvironmentVariable cache{"XDG_CACHE_HOME", (dir / "cache").c_str()};
    test::ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    test::ScopedEnvironmentVariable idle{"VERADON_IGNORE_SYSTEM_LOAD", "1"};
    const fs::path library = fs::canonical(dir.path()) / "Library";
    const fs::path container = dir / "data/veradon";
};

// Two files that are no videos arrive: one named with line feeds around the text of the line the
// agent writes when it is stopped, one with escapes that set a terminal's title and clear its
// screen. The agent names both in its log, each within its one line with the line feeds and
// escapes shown as "%XX", and only the agent's own stop line says it was stopped.
TEST_F(MonitorScratchHome, ANameCanNeitherForgeALogLineNorDriveTheTerminal) {
    const std::string stopLine = "[com.orvanta.Tessalin.Monitor:VeradonMonitor] info: VeradonMonitor received SIGTERM, stopping";
    test::AgentProcess agent;
    ASSERT_TRUE(test::pollUntil([&] { return watching(); }));
    arrive("a\n" + stopLine + "\n.mp4", "not a video");
    arrive("\x1B]0;owned\x07\x1B[2Jb.mp4", "not a video either");
    SQLiteDatabase inspector(container / "fingerprints.sqlite");
    ASSERT_TRUE(test::pollUntil(
        [&] { return test::valueOf(inspector, "SELECT COUNT(*) FROM incoming_queue WHERE state = 'failed';") == "2"; }))
        << test::valueOf(inspector, "SELECT group_concat(state) FROM incoming_queue;");

    const auto output = stop(agent);
    ASSERT_TRUE(output) << "the agent did not stop";
    const std::string& log = output->standardError;
    EXPECT_EQ(test::exitStatus(output->termination), 0) << log;
    int stops = 0; // lines that read as the agent's own stop line
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) stops += line == stopLine;
    EXPECT_EQ(stops, 1) << log;
    EXPECT_NE(log.find(library.string() + "/a%0A" + stopLine + "%0A.mp4"), std::string::npos) << log;
    EXPECT_NE(log.find(library.string() + "/%1B]0;owned%07%1B[2Jb.mp4"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1B'), std::string::npos) << log;
    EXPECT_EQ(log.find('\x07'), std::string::npos) << log;
}

// The database (with its log and shared-memory files while the agent has it open) and the
// settings are the agent's user's alone, in folders closed to others; a container an older
// version left open (folders 0755, files 0644) is closed when the agent starts, and it goes on
// watching the same library with the same settings.
TEST_F(MonitorScratchHome, ItsFilesAreForItsUserAloneAndAnOpenContainerIsClosedAtStart) {
    const auto privateAndOpen = [&] {
        return test::openToOthers(dir / "data/veradon").empty() && test::openToOthers(dir / "cache/veradon").empty() &&
               test::openToOthers(dir / "config/veradon").empty() && fs::exists(container / "fingerprints.sqlite-wal") &&
               fs::exists(container / "fingerprints.sqlite-shm");
    };
    const auto report = [&] {
        std::string text;
        for (const char* folder : {"data/veradon", "cache/veradon", "config/veradon"}) {
            for (const auto& item : test::openToOthers(dir / folder)) text += item + "\n";
        }
        return text;
    };
    {
        test::AgentProcess agent;
        EXPECT_TRUE(test::pollUntil(privateAndOpen)) << report();
        ASSERT_TRUE(stop(agent));
    }

    for (const auto& entry : fs::recursive_directory_iterator(container)) {
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    }
    fs::permissions(container, fs::perms(0755));
    const std::string settings = test::readFile(container / "settings.json");
    ASSERT_NE(settings, "");
    test::AgentProcess agent;
    EXPECT_TRUE(test::pollUntil(privateAndOpen)) << report();
    ASSERT_TRUE(test::pollUntil([&] { return watching(); }));
    FingerprintStore store(container / "fingerprints.sqlite");
    EXPECT_EQ(store.monitorStatus()->availableRoots, 1);
    EXPECT_EQ(test::readFile(container / "settings.json"), settings);
}

} // namespace
} // namespace veradon
