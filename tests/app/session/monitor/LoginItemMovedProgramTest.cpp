// The login item of an installation that moved: the built agent copied to one prefix, its entry
// written there, then the prefix moved; the controller of the moved program finds the entry naming
// the old, missing agent and writes it anew.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/session/monitor/LoginItemController.hpp"
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Status = LoginItemController::Status;

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LoginItemMovedProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(oldPrefix / "bin");
        fs::copy_file(VERADON_MONITOR_PROGRAM, oldPrefix / "bin/veradon-monitor");
        LoginItemController(locationsFor(oldPrefix)).setMonitorEnabled(true);
        ASSERT_NE(contents(entry()).find("old prefix"), std::string::npos);
        fs::rename(oldPrefix, newPrefix);
    }

    // The locations of the application installed in `prefix`, as it finds them when started there.
    LoginItemController::Locations locationsFor(const fs::path& prefix) const {
        return {LoginItemController::agentProgramFor(prefix / "bin/veradon"), entry(),
                {dir / "etc/autostart/veradon-monitor.desktop"}, dir / "fingerprints.sqlite.monitor-lock"};
    }
    fs::path entry() const { return dir / "config/autostart/veradon-monitor.desktop"; }

    test::TempDir dir{"login-item-moved"};
    const fs::path oldPrefix = dir / "old prefix";
    const fs::path newPrefix = dir / "new prefix 100%";
};

// With the monitor on, the start of the moved program and Turn On each make the entry start the
// agent beside it; until then Settings does not call the entry enabled.
TEST_F(LoginItemMovedProgramTest, TheStartAndTurnOnWriteTheEntryForTheMovedAgent) {
    struct Case {
        std::string name;
        std::function<void(LoginItemController&)> action;
    };
    const std::vector<Case> cases{
        {"the start with the monitor on", [](LoginItemController& items) { items.resumeRegisteredMonitor(); }},
        {"Turn On", [](LoginItemController& items) { items.setMonitorEnabled(true); }},
    };
    const std::string stale = contents(entry());
    // An agent holds its lock: the start rewrites the entry without starting a second one.
    test::ChildProcess holder(test::helperProgram("veradon-lease-holder"), {(dir / "fingerprints.sqlite").string(), "singleton"});
    ASSERT_EQ(holder.readLine(), "held");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(entry()) << stale;
        LoginItemController items(locationsFor(newPrefix));
        EXPECT_EQ(items.status(), Status::otherProgram);
        EXPECT_NE(items.statusDescription(), "Enabled");

        c.action(items);
        EXPECT_EQ(contents(entry()), LoginItemController::entryText(newPrefix / "bin/veradon-monitor"));
        EXPECT_EQ(items.status(), Status::enabled);
        EXPECT_EQ(items.statusDescription(), "Enabled");
    }
    holder.writeLine("");
    EXPECT_EQ(holder.wait(), 0);
}

// Turning the monitor off takes the stale entry away.
TEST_F(LoginItemMovedProgramTest, TurnOffRemovesTheEntryOfTheOldPlace) {
    LoginItemController items(locationsFor(newPrefix));
    items.setMonitorEnabled(false);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(items.status(), Status::notRegistered);
}

// Which entries start this agent: its Exec program read after the desktop entry rules.
TEST_F(LoginItemMovedProgramTest, AnEntryCountsWhenItsExecNamesThisAgent) {
    const fs::path agent = newPrefix / "bin/veradon-monitor";
    struct Case {
        std::string exec;
        Status status;
    };
    const std::vector<Case> cases{
        {"Exec=" + LoginItemController::quotedExec(agent), Status::enabled},
        {"Exec=" + LoginItemController::quotedExec(agent) + " --quiet", Status::enabled},
        {"Exec=" + LoginItemController::quotedExec(oldPrefix / "bin/veradon-monitor"), Status::otherProgram},
        {"Exec=" + (dir / "new").string(), Status::otherProgram},
        {"Exec=\"" + agent.string(), Status::otherProgram}, // unterminated quote
        {"Name=Veradon Monitor", Status::otherProgram},     // no Exec line
    };
    LoginItemController items(locationsFor(newPrefix));
    for (const auto& c : cases) {
        std::ofstream(entry()) << "[Desktop Entry]\nType=Application\n" << c.exec << "\n";
        EXPECT_EQ(items.status(), c.status) << c.exec;
    }
}

// Without a user entry, a system-wide entry counts unless its program is missing.
TEST_F(LoginItemMovedProgramTest, ASystemEntryWhoseProgramIsMissingIsNotEnabled) {
    fs::remove(entry());
    LoginItemController items(locationsFor(newPrefix));
    fs::create_directories(dir / "etc/autostart");
    std::ofstream(dir / "etc/autostart/veradon-monitor.desktop") << LoginItemController::entryText(oldPrefix / "bin/veradon-monitor");
    EXPECT_EQ(items.status(), Status::otherProgram);
    std::ofstream(dir / "etc/autostart/veradon-monitor.desktop") << LoginItemController::entryText(VERADON_MONITOR_PROGRAM);
    EXPECT_EQ(items.status(), Status::enabled);
}

} // namespace
} // namespace veradon
