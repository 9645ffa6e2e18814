/*
 * Launches a helper executable through FoundationProcessRunner and checks each way a run can end:
 * both streams on success, ProcessRunnerError for a non-zero status or a timeout,
 * CancellationError once the stop token in scope is triggered, and std::system_error when the
 * launch itself fails. Runs go mostly through runProbe, which builds a fresh runner for each call,
 * and runProbeAsync makes the same call on another thread under a cancellation scope. Tests with a
 * 60 s process bound the elapsed time at 30 s, so a run that waits for the process to end by
 * itself fails.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <stop_token>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "core/process/FoundationProcessRunner.hpp"
#include "core/process/ProcessRunnerError.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The function-local static is built once, and C++ makes that initialisation thread-safe, which
// matters because runProbeAsync reaches it from several threads at once.
const FileURL& probe() {
    static const FileURL url = FileURL::fromPath(std::filesystem::path(VERADON_TEST_HELPER_DIR) / "veradon-process-probe");
    return url;
}

ProcessOutput runProbe(std::vector<std::string> arguments, double timeout = 30) {
    return FoundationProcessRunner(timeout).run(probe(), arguments);
}

// Runs the probe on a thread of its own under a stop token, as a cancellable task would.
std::future<ProcessOutput> runProbeAsync(std::vector<std::string> arguments, std::stop_token token) {
    // The scope is opened inside the lambda so that it lives on the thread that does the run. A
    // future from std::async also blocks in its destructor, so a test that leaves early still
    // waits for its runs to end.
    return std::async(std::launch::async, [arguments = std::move(arguments), token] {
        cancellation::Scope scope(token);
        return runProbe(arguments);
    });
}

TEST(FoundationProcessRunner, ReturnsBothStreamsOfASuccessfulRun) {
    EXPECT_EQ(runProbe({"write", "", "", "0"}), (ProcessOutput{"", ""}));
    EXPECT_EQ(runProbe({"write", "{\"a\":1}", "noise\n", "0"}), (ProcessOutput{"{\"a\":1}", "noise\n"}));
}

TEST(FoundationProcessRunner, NonZeroStatusFailsWithTheTrimmedStandardError) {
    struct Case {
        std::vector<std::string> arguments;
        std::int32_t exitCode;
        std::string stderrText;
        std::string description;
    };
    // Trimming applies to the message only, while stderrText keeps its whitespace. Text that trims
    // to nothing ends the message with a full stop instead of a colon. Bytes that are not valid
    // UTF-8 make the whole text empty, and death by a signal reports the signal number as the exit
    // code.
    const std::vector<Case> cases = {
        {{"write", "out", "  bad input\n", "1"}, 1, "  bad input\n", "veradon-process-probe exited with code 1: bad input"},
        {{"write", "", "", "2"}, 2, "", "veradon-process-probe exited with code 2."},
        {{"write", "", " \n\t", "4"}, 4, " \n\t", "veradon-process-probe exited with code 4."},
        {{"write", "", "bad \xff\xfe bytes", "3"}, 3, "", "veradon-process-probe exited with code 3."},
        {{"signal", "15"}, 15, "", "veradon-process-probe exited with code 15."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        try {
            runProbe(c.arguments);
            ADD_FAILURE() << "no error";
        } catch (const ProcessRunnerError& error) {
            EXPECT_EQ(error.kind(), ProcessRunnerError::Kind::failed);
            EXPECT_EQ(error.exitCode(), c.exitCode);
            EXPECT_EQ(error.stderrText(), c.stderrText);
            EXPECT_EQ(error.arguments(), c.arguments);
            EXPECT_EQ(error.executable(), probe());
            EXPECT_STREQ(error.what(), c.description.c_str());
        }
    }
}

TEST(FoundationProcessRunner, DrainsBothPipesWhileTheProgramRuns) {
    // Far more than a pipe holds, on both streams at once: a runner that reads one stream to its
    // end before the other would wait forever on a child blocked writing the other.
    constexpr std::size_t size = 3 * 1024 * 1024 + 17;
    // The size is 3,145,745 bytes, not a multiple of any power-of-two block, so a dropped tail
    // would show up in the comparisons below.
    const ProcessOutput output = runProbe({"flood", std::to_string(size)});
    EXPECT_EQ(output.stdout, std::string(size, 'o'));
    EXPECT_EQ(output.stderr, std::string(size, 'e'));
}

TEST(FoundationProcessRunner, ChildSeesOnlyNullInputAndTheTwoPipes) {
    // This descriptor would survive exec, so unless the runner keeps it from the child, its number
    // would appear as an extra line in the list.
    const int leaked = ::open("/dev/null", O_RDONLY); // deliberately without close-on-exec
    ASSERT_GE(leaked, 0);
    const ProcessOutput descriptors = runProbe({"fds"});
    ::close(leaked);
    EXPECT_EQ(descriptors.stdout, "0\n1\n2\n");
    EXPECT_EQ(runProbe({"stdin"}).stdout, "0");
}

TEST(FoundationProcessRunner, DoesNotWaitForDescendantsHoldingThePipes) {
    const auto start = Clock::now();
    // End of file cannot arrive on the pipes while the grandchild holds them, so the runner has to
    // return on the parent's exit and still deliver what the parent wrote.
    EXPECT_EQ(runProbe({"orphan"}).stdout, "parent done");
    EXPECT_LT(Clock::now() - start, 30s); // the grandchild keeps the pipes open for 60 s
}

TEST(FoundationProcessRunner, WatchdogKillsAnOverrunningProgram) {
    const auto start = Clock::now();
    try {
        runProbe({"sleep", "60"}, 0.6);
        ADD_FAILURE() << "no error";
    } catch (const ProcessRunnerError& error) {
        EXPECT_EQ(error.kind(), ProcessRunnerError::Kind::timedOut);
        EXPECT_EQ(error.timeout(), 0.6);
        // The message cuts the fraction off, so 0.6 reads as 0, while timeout() keeps the exact
        // value.
        EXPECT_STREQ(error.what(), "veradon-process-probe timed out after 0 seconds.");
    }
    const auto elapsed = Clock::now() - start;
    // The lower bound proves the program was given its time and not killed at launch; 50 ms of
    // slack allows for timer tolerance.
    EXPECT_GE(elapsed, 550ms);
    EXPECT_LT(elapsed, 30s);
}

TEST(FoundationProcessRunner, TimedOutTextNamesWholeSeconds) {
    const FileURL ffmpeg("/usr/bin/ffmpeg");
    EXPECT_STREQ(ProcessRunnerError::timedOut(ffmpeg, {}, 120).what(), "ffmpeg timed out after 120 seconds.");
    // Truncated, not rounded: 2.99 gives 2. The singular is chosen after truncation, so 1.5 gives
    // "1 second".
    EXPECT_STREQ(ProcessRunnerError::timedOut(ffmpeg, {}, 2.99).what(), "ffmpeg timed out after 2 seconds.");
    EXPECT_STREQ(ProcessRunnerError::timedOut(ffmpeg, {}, 1.5).what(), "ffmpeg timed out after 1 second.");
}

TEST(FoundationProcessRunner, WatchdogSleepsWholeMillisecondsAndAtLeastOne) {
    // 0.0015 s is 1.5 ms and becomes 2, so fractions are not simply cut off. Zero, negative and
    // NaN timeouts all end at 1; NaN needs its own handling because converting it to an integer is
    // undefined.
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {0.0004, 1}, {0.0, 1}, {-5.0, 1}, {0.6, 600}, {0.0015, 2}, {120.0, 120000}, {std::nan(""), 1}};
    for (const auto& [timeout, milliseconds] : cases) {
        EXPECT_EQ(FoundationProcessRunner::watchdogMilliseconds(timeout), milliseconds) << timeout;
    }
    // Infinity must be limited before the integer conversion, which is undefined for values out of
    // range.
    EXPECT_GT(FoundationProcessRunner::watchdogMilliseconds(INFINITY), 1'000'000'000);
}

TEST(FoundationProcessRunner, CancellationKillsTheProgramAtOnce) {
    std::stop_source source;
    const auto start = Clock::now();
    auto run = runProbeAsync({"sleep", "60"}, source.get_token());
    // Gives the worker time to launch the program. If it is slower than this, the stop is already
    // requested when it launches and the expected error is the same.
    std::this_thread::sleep_for(300ms);
    source.request_stop();
    // get() rethrows on this thread what the run threw on its own.
    EXPECT_THROW(run.get(), CancellationError);
    EXPECT_LT(Clock::now() - start, 30s);
}

TEST(FoundationProcessRunner, CancellationBeforeLaunchKillsTheProgramWhenAttached) {
    std::stop_source source;
    source.request_stop();
    const auto start = Clock::now();
    cancellation::Scope scope(source.get_token());
    // Even a program that would succeed ends as cancelled, not with its own status.
    EXPECT_THROW(runProbe({"write", "", "", "0"}), CancellationError);
    EXPECT_THROW(runProbe({"sleep", "60"}), CancellationError);
    EXPECT_LT(Clock::now() - start, 30s);
}

TEST(FoundationProcessRunner, ConcurrentRunsDoNotWaitForEachOther) {
    std::stop_source source;
    std::vector<std::future<ProcessOutput>> sleepers;
    for (int i = 0; i < 3; ++i) sleepers.push_back(runProbeAsync({"sleep", "60"}, source.get_token()));
    std::this_thread::sleep_for(200ms);
    // The fourth run ends on its own while three others still run.
    EXPECT_EQ(runProbe({"write", "alone", "", "0"}).stdout, "alone");
    // A zero wait only polls: a timeout status means the run has not finished.
    for (auto& sleeper : sleepers) EXPECT_EQ(sleeper.wait_for(0s), std::future_status::timeout);
    // One source stops all three runs. It must come before get(), which would otherwise block
    // until the 30 s watchdog ended each run with a different error.
    source.request_stop();
    for (auto& sleeper : sleepers) EXPECT_THROW(sleeper.get(), CancellationError);
}

TEST(FoundationProcessRunner, LaunchFailuresAreThePlatformsErrors) {
    test::TempDir dir;
    const auto plain = dir.write("not-a-program", "#!/bin/sh\nexit 0\n");
    // The second file holds a valid script, so the refusal expected is about permission, not
    // content. A directory is refused with the same code.
    const std::vector<std::pair<FileURL, std::errc>> cases = {
        {FileURL::fromPath(dir / "missing"), std::errc::no_such_file_or_directory},
        {FileURL::fromPath(plain), std::errc::permission_denied},
        {FileURL::fromPath(dir.path(), true), std::errc::permission_denied},
    };
    for (const auto& [url, expected] : cases) {
        try {
            FoundationProcessRunner(30).run(url, {});
            ADD_FAILURE() << url.path() << " launched";
        } catch (const std::system_error& error) {
            // Comparing two error_code objects also compares their categories, and make_error_code
            // uses the generic one. The same errno thrown under system_category would not be
            // equal.
            EXPECT_EQ(error.code(), std::make_error_code(expected)) << url.path();
        }
    }
}

} // namespace
} // namespace veradon
