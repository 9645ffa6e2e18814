// A program started detached runs on its own: nothing of the starter (no thread, no child to reap)
// is left waiting for it, and a program that cannot start is reported to the caller.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include <sys/wait.h>

#include "platform/process/DetachedLaunch.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

long threadCount() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

TEST(DetachedLaunch, TheProgramRunsWithNoThreadOrChildOfTheStarterLeftWaitingForIt) {
    test::TempDir dir;
    const fs::path pidFile = dir / "pid";
    const fs::path written = dir / "pid.done";
    const long before = threadCount();
    // The program records its process id and runs on until this test ends it.
    launchDetached("/bin/sh", {"-c", "echo $$ > \"$1\"; mv \"$1\" \"$1.done\"; exec sleep 600", "sh", pidFile.string()});
    ASSERT_TRUE(test::pollUntil([&] { return fs::exists(written); }));
    pid_t pid = 0;
    std::ifstream(written) >> pid;
    ASSERT_GT(pid, 0);

    EXPECT_EQ(threadCount(), before);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1) << "the program is still a child of the starter";
    EXPECT_EQ(::kill(pid, 0), 0) << "the program is not running";
    ::kill(pid, SIGKILL);
}

TEST(DetachedLaunch, AProgramThatCannotStartThrowsWithItsReason) {
    test::TempDir dir;
    std::ofstream(dir / "not-executable") << "data\n";
    struct Case {
        fs::path program;
        std::errc reason;
    };
    for (const auto& [program, reason] : {Case{"/nonexistent/veradon", std::errc::no_such_file_or_directory},
                                          Case{dir / "not-executable", std::errc::permission_denied}}) {
        SCOPED_TRACE(program.string());
        try {
            launchDetached(program, {});
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::make_error_code(reason));
        }
    }
}

// The opener's case: a program that ends at once hands back how it ended, one that runs past the
// patience is left running (nullopt), and one that cannot start throws as above.
TEST(DetachedLaunch, AwaitingTheExitReportsHowAQuickProgramEndedAndLeavesALongOneRunning) {
    test::TempDir dir;
    const fs::path pidFile = dir / "pid";
    struct Case {
        const char* name;
        std::string script;
        std::optional<int> ended;
    };
    const Case cases[] = {
        {"succeeds", "exit 0", 0},
        {"fails", "exit 3", 3},
        {"is killed", "kill -9 $$", 128 + SIGKILL},
        {"runs on", "echo $$ > \"$1\"; mv \"$1\" \"$1.done\"; exec sleep 600", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ended = launchDetachedAwaitingExit("/bin/sh", {"-c", c.script, "sh", pidFile.string()},
                                                      std::chrono::milliseconds(c.ended ? 60000 : 300));
        EXPECT_EQ(ended, c.ended);
    }
    // The one that runs on is nobody's child here, and still runs.
    const fs::path written = dir / "pid.done";
    ASSERT_TRUE(test::pollUntil([&] { return fs::exists(written); }));
    pid_t pid = 0;
    std::ifstream(written) >> pid;
    ASSERT_GT(pid, 0);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);

    EXPECT_THROW(launchDetachedAwaitingExit("/nonexistent/veradon", {}, std::chrono::milliseconds(1000)), std::system_error);
}

} // namespace
} // namespace veradon
