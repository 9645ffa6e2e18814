#pragma once

#include "core/process/ProcessRunning.hpp"
#include "core/process/RunningProcessBox.hpp"

namespace veradon {

// The one place that starts programs (ffprobe, ffmpeg): collects both output streams in memory and
// guards the child twice: a watchdog kills it after `timeout` seconds, and a stop of the calling
// thread's current stop token (cancellation::currentToken()) kills it at once.
//
// Threading: a plain value; any number of runs may go on at once from different threads, each
// blocking its calling thread until its program has ended.
class FoundationProcessRunner final : public ProcessRunning {
public:
    explicit FoundationProcessRunner(double timeout) : timeout(timeout) {}

    ProcessOutput run(const FileURL& executableURL, const std::vector<std::string>& arguments) const override;

    // The body of one run. Throws like run(); the box receives the child once it is launched.
    static ProcessOutput runProcess(const FileURL& executableURL, const std::vector<std::string>& arguments,
                                    double timeout, RunningProcessBox& processBox);

    // How long the watchdog sleeps for a time-out in seconds: rounded to whole milliseconds (halves
    // away from zero), at least 1.
    static std::int64_t watchdogMilliseconds(double timeout);

    double timeout;
};

} // namespace veradon
