// A program started detached runs on its own: nothing of the starter (no thread, no child to reap)
// is left waiting for it, and a program that cannot start is reported to the caller.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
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

} // namespace
} // namespace veradon
