// Programs started for the user keep the priority the process started with, while the thread that
// asks for the start runs as background work.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/process/DetachedLaunch.hpp"
#include "platform/process/StartingPriorityLauncher.hpp"
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

constexpr long kIdleClass = 3;

struct Priority {
    int nice = 0;
    long ioClass = 0;
    bool operator==(const Priority&) const = default;
};

Priority callingThreadPriority() {
    return {::getpriority(PRIO_PROCESS, 0), ::syscall(SYS_ioprio_get, 1 /* IOPRIO_WHO_PROCESS */, 0) >> 13};
}

// Lowers the calling thread as the agent lowers itself: five steps of nice and the idle I/O class.
void lowerCallingThread(int startingNice) {
    ASSERT_EQ(::setpriority(PRIO_PROCESS, 0, std::min(19, startingNice + 5)), 0);
    ASSERT_EQ(::syscall(SYS_ioprio_set, 1 /* IOPRIO_WHO_PROCESS */, 0, kIdleClass << 13), 0);
}

// What the probe started as `program` recorded about itself.
Priority recorded(const fs::path& program) {
    EXPECT_TRUE(test::pollUntil([&] { return fs::exists(program.string() + ".args"); }));
    std::ifstream file(program.string() + ".priority");
    Priority priority{-100, -1};
    file >> priority.nice >> priority.ioClass;
    return priority;
}

TEST(StartingPriorityLauncher, AProgramStartsAtTheStartingPriorityWhereADirectStartWouldInheritTheLoweredOne) {
    test::TempDir dir;
    const fs::path throughLauncher = dir / "through-launcher";
    const fs::path direct = dir / "direct";
    fs::copy_file(test::helperProgram("veradon-priority-probe"), throughLauncher);
    fs::copy_file(test::helperProgram("veradon-priority-probe"), direct);

    // A thread of its own plays the agent, so this test's own threads keep their priority.
    Priority starting;
    Priority lowered;
    std::thread([&] {
        starting = callingThreadPriority();
        StartingPriorityLauncher launcher;
        lowerCallingThread(starting.nice);
        lowered = callingThreadPriority();
        launcher.launch(throughLauncher, {"--review", "two words"});
        launchDetached(direct, {});
    }).join();
    ASSERT_NE(lowered, starting) << "the test cannot lower a thread here";
    if (starting.ioClass == kIdleClass) GTEST_SKIP() << "this test already runs in the idle I/O class";

    EXPECT_EQ(recorded(throughLauncher), starting);
    EXPECT_EQ(recorded(direct), lowered);
    std::ifstream arguments(throughLauncher.string() + ".args");
    std::string first;
    std::string second;
    std::getline(arguments, first);
    std::getline(arguments, second);
    EXPECT_EQ(first, "--review");
    EXPECT_EQ(second, "two words");
}

TEST(StartingPriorityLauncher, AProgramThatCannotBeStartedIsReportedToTheCaller) {
    StartingPriorityLauncher launcher;
    EXPECT_THROW(launcher.launch("/nonexistent/veradon", {}), std::system_error);
    // The launcher still serves after a failure.
    test::TempDir dir;
    fs::copy_file(test::helperProgram("veradon-priority-probe"), dir / "probe");
    launcher.launch(dir / "probe", {});
    EXPECT_TRUE(test::pollUntil([&] { return fs::exists(dir / "probe.args"); }));
}

} // namespace
} // namespace veradon
