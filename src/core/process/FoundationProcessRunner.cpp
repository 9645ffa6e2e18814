/*
 * Runs one program to its end and turns the outcome into its output or an exception. The stop
 * callback and the watchdog both end the child through the shared box, which also records which of
 * them acted. Once collect() returns, those records are read before the exit status.
 */
#include "core/process/FoundationProcessRunner.hpp"

#include <algorithm>
#include <chrono>
#include <stop_token>

#include "core/process/ProcessRunnerError.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/process/ChildProcess.hpp"

namespace veradon {
namespace {
// A watchdog further away than this is as good as none; it keeps the deadline arithmetic in range.
constexpr std::int64_t kLongestWatchdogMilliseconds = std::int64_t{1} << 40;
} // namespace

std::int64_t FoundationProcessRunner::watchdogMilliseconds(double timeout) {
    const std::int64_t milliseconds = numbers::roundedInt64(timeout * 1000);
    // The lower bound matters for tiny time-outs: 0.0004 s is 0.4 ms, which rounds to 0 and
    // becomes 1.
    return std::clamp<std::int64_t>(milliseconds, 1, kLongestWatchdogMilliseconds);
}

ProcessOutput FoundationProcessRunner::run(const FileURL& executableURL, const std::vector<std::string>& arguments) const {
    // Declared before the callback, so it is destroyed after it; the callback's destructor waits
    // for a call running on another thread, which therefore never sees a dead box.
    RunningProcessBox box;
    // Runs on the stopping thread, at once, or right here when the token has already stopped.
    std::stop_callback onCancel(cancellation::currentToken(), [&box] { box.cancelAndTerminate(); });
    return runProcess(executableURL, arguments, timeout, box);
}

ProcessOutput FoundationProcessRunner::runProcess(const FileURL& executableURL, const std::vector<std::string>& arguments,
                                                  double timeout, RunningProcessBox& processBox) {
    auto process = ChildProcess::spawn(executableURL.fsPath(), arguments);
    processBox.attach(process);

    // Takes the child out of the box on every way out, also when collect() or a check below
    // throws.
    struct Detach {
        RunningProcessBox& box;
        const std::shared_ptr<ChildProcess>& process;
        ~Detach() { box.clear(process); }
    } detach{processBox, process};

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchdogMilliseconds(timeout));
    ChildProcess::Output output = process->collect(deadline, [&processBox] { processBox.timeoutAndTerminate(); });

    // A child killed by a stop or the watchdog also ends abnormally, so these two checks must
    // precede the status check, or both cases would be reported as plain failures. Cancellation
    // wins if both happened.
    if (processBox.wasCancelled()) throw CancellationError();
    if (processBox.didTimeOut()) throw ProcessRunnerError::timedOut(executableURL, arguments, timeout);
    if (output.termination.status != 0 || output.termination.signaled) {
        throw ProcessRunnerError::failed(executableURL, arguments, output.termination.status,
                                         std::move(output.standardError));
    }
    return ProcessOutput{std::move(output.standardOutput), std::move(output.standardError)};
}

} // namespace veradon
