#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.hpp"

namespace veradon::test {

// A second real process for a test or benchmark, over the platform's ChildProcess: its standard
// input is a pipe from this process, and its standard output is read line by line. The child is
// killed and reaped on destruction if it still runs.
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ChildProcess(ChildProcess&&) = default;
    ChildProcess& operator=(ChildProcess&&) = default;

    // One line of the child's output without the newline; "" at end of output.
    std::string readLine();
    void writeLine(const std::string& line);
    // Closes the child's input and waits for it to end; its exit status (or 128 + signal).
    int wait();
    pid_t pid() const { return process_->pid(); }

private:
    std::shared_ptr<veradon::ChildProcess> process_;
};

// Runs `program` to its end with nothing on its standard input; its output and how it ended.
veradon::ChildProcess::Output runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// The exit status of a termination, or 128 + signal for a child that a signal ended.
int exitStatus(const veradon::ChildProcess::Termination& termination);

// Path of a helper program built from tests/helpers.
std::filesystem::path helperProgram(const std::string& name);

} // namespace veradon::test
