/*
 * Checks how the controller registers, hides, removes and starts the monitor agent at login, with
 * the entry file, the system-wide entry and the lock moved into a temporary folder. The fixture
 * hands the controller a Locations value and a small script as the agent, so a start shows as a
 * line in a file. A running agent is imitated by a helper process that holds the lock, and status
 * is read back after each change of the files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/session/monitor/LoginItemController.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

// A file that does not exist reads as an empty string, so a run count taken before the first start
// is zero rather than an error.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LoginItemControllerTest : public ::testing::Test {
protected:
    test::TempDir dir{"login-item"};

    // A stand-in agent that appends one line to "runs" each time it starts.
    std::filesystem::path writeAgent(const std::string& name = "veradon-monitor") {
        // The script appends, so the count covers the whole test and is not reset between steps.
        // The quotes around the output path keep it one word for the shell if the temporary folder
        // contains spaces.
        const auto program = dir.write("bin/" + name, "#!/bin/sh\necho run >> \"" + (dir / "runs").string() + "\"\n");
        ::chmod(program.c_str(), 0755);
        return program;
    }

    // The lock path is the path given to the lease holder, "fingerprints.sqlite", plus
    // ".monitor-lock". The two must keep matching, or the controller would look at a lock that the
    // helper does not hold.
    LoginItemController::Locations locations(const std::filesystem::path& agent) {
        return {agent, dir / "config/autostart/veradon-monitor.desktop", {dir / "etc/autostart/veradon-monitor.desktop"},
                dir / "fingerprints.sqlite.monitor-lock"};
    }

    // The number of lines in "runs" once at least `expected` agents started, after a window in
    // which a further start would show (load can make that window miss one, never invent one).
    int settledRuns(int expected) {
        // Counting line ends means a start is counted only once its whole line is written.
        const auto runs = [&] {
            const auto text = contents(dir / "runs");
            return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        };
        // With `expected` 0 the condition holds at once, and the pause below does the work of
        // catching an unwanted start.
        EXPECT_TRUE(test::pollUntil([&] { return runs() >= expected; })) << "expected " << expected << " starts";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return runs();
    }
};

TEST_F(LoginItemControllerTest, DefaultLocationsUseTheAutostartFolderAndTheProgramBesideThisOne) {
    const auto defaults = LoginItemController::defaultLocations();
    EXPECT_EQ(defaults.entryFile, containerPaths::configHome() / "autostart" / "veradon-monitor.desktop");
    // /proc/self/exe is the link to the running test program, so the agent is expected in the
    // folder of whichever program asks.
    EXPECT_EQ(defaults.agentProgram.parent_path(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(defaults.agentProgram.filename(), "veradon-monitor");
    EXPECT_EQ(defaults.agentLock.filename(), "fingerprints.sqlite.monitor-lock");
}

TEST_F(LoginItemControllerTest, ASelfUpdatingInstallationStartsTheAgentThroughCurrent) {
    namespace fs = std::filesystem;
    const fs::path root = dir.path() / "install";
    fs::create_directories(root / "versions" / "7" / "bin");
    fs::create_directories(root / "build" / "bin");
    // The link target is relative and is resolved from `root`, the folder holding the link. The
    // expected agent path keeps the name "current" instead of "versions/7", so it stays valid when
    // the link is pointed at another version.
    fs::create_symlink("versions/7", root / "current");
    for (const fs::path& program : {root / "versions" / "7" / "bin" / "veradon", root / "build" / "bin" / "veradon"}) {
        std::ofstream(program) << "#!/bin/sh\n";
    }
    // The running program as /proc/self/exe names it: the version folder, links resolved.
    EXPECT_EQ(LoginItemController::agentProgramFor(root / "versions" / "7" / "bin" / "veradon"),
              fs::canonical(root) / "current" / "bin" / "veradon-monitor");
    // A build tree or a distribution package: the agent beside the program.
    EXPECT_EQ(LoginItemController::agentProgramFor(root / "build" / "bin" / "veradon"),
              root / "build" / "bin" / "veradon-monitor");
}

TEST_F(LoginItemControllerTest, ExecQuotesAwkwardPaths) {
    struct Case {
        std::string path;
        std::string exec;
    };
    // Two layers of escaping apply. Inside the quotes, a double quote, dollar sign, backtick or
    // backslash gets a backslash; then each backslash is doubled, as in any desktop entry string.
    // So $ becomes \\$, and a single backslash becomes two, then four. A percent sign is doubled
    // because it starts a field code, and line breaks and tabs become the two characters \n and
    // \t.
    const std::vector<Case> cases{
        {"/opt/veradon/bin/veradon-monitor", R"("/opt/veradon/bin/veradon-monitor")"},
        {"/home/a b/veradon-monitor", R"("/home/a b/veradon-monitor")"},
        {R"(/x/say "hi"/m)", R"("/x/say \\"hi\\"/m")"},
        {"/x/$HOME/m", R"("/x/\\$HOME/m")"},
        {"/x/`id`/m", R"("/x/\\`id\\`/m")"},
        {R"(/x/back\slash/m)", R"("/x/back\\\\slash/m")"},
        {"/x/100%/m", R"("/x/100%%/m")"},
        {"/x/it's;|&<>*?#()~/m", R"("/x/it's;|&<>*?#()~/m")"},
        {"/x/new\nline\ttab/m", R"("/x/new\nline\ttab/m")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoginItemController::quotedExec(c.path), c.exec) << c.path;
    }
}

TEST_F(LoginItemControllerTest, RegisterWritesTheEntryAtomicallyAndUnregisterRemovesIt) {
    // The spaces and the dollar sign in the name carry the quoting rules through to the written
    // entry.
    const auto agent = writeAgent("veradon monitor $1");
    LoginItemController controller(locations(agent));
    EXPECT_EQ(controller.status(), LoginItemController::Status::notRegistered);

    // Nothing in this test creates config/autostart, so registering has to work without that
    // folder.
    controller.setMonitorEnabled(true);
    const auto entry = controller.locations().entryFile;
    EXPECT_EQ(contents(entry), LoginItemController::entryText(agent));
    // The line end in the searched text makes sure that nothing follows the quoted program on its
    // Exec line.
    EXPECT_NE(contents(entry).find("Exec=" + LoginItemController::quotedExec(agent) + "\n"), std::string::npos);
    // Nothing but the entry is left in the folder (no temporary file).
    int files = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(entry.parent_path())) ++files;
    EXPECT_EQ(files, 1);
    EXPECT_EQ(controller.status(), LoginItemController::Status::enabled);
    EXPECT_EQ(controller.statusDescription(), "Enabled");

    controller.setMonitorEnabled(true); // already registered: untouched
    EXPECT_EQ(controller.status(), LoginItemController::Status::enabled);

    controller.setMonitorEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(controller.status(), LoginItemController::Status::notRegistered);
    EXPECT_NO_THROW(controller.setMonitorEnabled(false)); // not registered: nothing to do
}

TEST_F(LoginItemControllerTest, UnregisterHidesASystemWideEntry) {
    const auto agent = writeAgent();
    LoginItemController controller(locations(agent));
    // This entry lies in the system folder, and the user folder is still empty, yet the status is
    // already enabled.
    dir.write("etc/autostart/veradon-monitor.desktop", LoginItemController::entryText(agent));
    EXPECT_EQ(controller.status(), LoginItemController::Status::enabled);

    // Removing a user entry would not be enough here, since the system-wide one would still start
    // the agent. A user entry of the same file name with Hidden=true overrides it.
    controller.setMonitorEnabled(false);
    EXPECT_NE(contents(controller.locations().entryFile).find("\nHidden=true\n"), std::string::npos);
    EXPECT_EQ(controller.status(), LoginItemController::Status::notRegistered);

    // Turning on again must replace the hiding entry with the full one; left in place, it would
    // keep the agent off.
    controller.setMonitorEnabled(true);
    EXPECT_EQ(contents(controller.locations().entryFile), LoginItemController::entryText(agent));
    EXPECT_EQ(controller.status(), LoginItemController::Status::enabled);
}

TEST_F(LoginItemControllerTest, AMissingAgentCannotBeRegistered) {
    // No script is written at this path, so the program is missing. The failed registration must
    // also leave no entry behind that names it.
    LoginItemController controller(locations(dir / "bin/veradon-monitor"));
    EXPECT_EQ(controller.status(), LoginItemController::Status::notFound);
    EXPECT_EQ(controller.statusDescription(), "Unavailable");
    EXPECT_THROW(controller.setMonitorEnabled(true), std::exception);
    EXPECT_FALSE(std::filesystem::exists(controller.locations().entryFile));
}

TEST_F(LoginItemControllerTest, RunningFollowsTheLockHeldByAnotherProcess) {
    LoginItemController controller(locations(writeAgent()));
    EXPECT_FALSE(controller.isAgentRunning());
    test::ChildProcess holder(test::helperProgram("veradon-lease-holder"), {(dir / "fingerprints.sqlite").string(), "singleton"});
    // The helper reports "held" once it has the lock; checking before that line arrives would race
    // with its start.
    ASSERT_EQ(holder.readLine(), "held");
    EXPECT_TRUE(controller.isAgentRunning());
    // A line on its input tells the helper to let go. Its exit is awaited too, so the last check
    // cannot meet a lock still held.
    holder.writeLine("");
    EXPECT_EQ(holder.readLine(), "released");
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_FALSE(controller.isAgentRunning());
}

TEST_F(LoginItemControllerTest, ResumeStartsTheAgentOnlyWhenRegisteredAndNotRunning) {
    LoginItemController controller(locations(writeAgent()));
    controller.resumeRegisteredMonitor(); // not registered
    EXPECT_EQ(settledRuns(0), 0);

    // Registering alone does not start the agent: the count below is still zero after this call.
    controller.setMonitorEnabled(true);
    {
        test::ChildProcess holder(test::helperProgram("veradon-lease-holder"),
                                  {(dir / "fingerprints.sqlite").string(), "singleton"});
        ASSERT_EQ(holder.readLine(), "held");
        controller.resumeRegisteredMonitor(); // running
        EXPECT_EQ(settledRuns(0), 0);
        holder.writeLine("");
        // The holder must be gone before the next resume, which would otherwise find the lock
        // taken and start nothing.
        EXPECT_EQ(holder.wait(), 0);
    }

    controller.resumeRegisteredMonitor();
    // The count is a total over the test, so 1 shows both that this resume started the agent and
    // that none of the earlier steps did.
    EXPECT_EQ(settledRuns(1), 1);
}

} // namespace
} // namespace veradon
