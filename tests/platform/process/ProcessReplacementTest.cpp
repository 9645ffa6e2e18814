#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/process/ProcessReplacement.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

// A program that cannot be started leaves this process as it was, with the reason.
TEST(ProcessReplacementTest, AProgramThatCannotStartThrowsAndTheProcessGoesOn) {
    test::TempDir dir;
    const auto notExecutable = dir / "plain.txt";
    std::ofstream(notExecutable) << "text";
    const struct {
        std::filesystem::path program;
        int error;
    } cases[] = {{dir / "missing", ENOENT}, {notExecutable, EACCES}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        try {
            replaceProcess(c.program, {"--flag"});
            ADD_FAILURE() << "returned";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), c.error);
        }
    }
}

// The replacing program gets argv[0] = its path and the arguments as they are, blanks and all.
TEST(ProcessReplacementTest, TheProgramRunsInPlaceWithItsArguments) {
    test::TempDir dir;
    const auto program = dir / "report";
    const auto report = dir / "report.txt";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << report.string() << "'\nexit 7\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            replaceProcess(program, {"one", "two words", ""});
        } catch (...) {
        }
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7); // the program's own status: it ran in the child's place
    std::stringstream written;
    written << std::ifstream(report).rdbuf();
    EXPECT_EQ(written.str(), program.string() + "\none\ntwo words\n\n");
}

} // namespace
} // namespace veradon
