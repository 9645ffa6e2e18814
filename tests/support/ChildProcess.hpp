#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace veradon::test {

// A child program started with pipes on its standard input and output, for tests that need a second
// real process. The child is killed and reaped on destruction if it still runs.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // One line of the child's output without the newline; "" at end of output.
    std::string readLine();
    void writeLine(const std::string& line);
    // Waits for the child to end; its exit status (or 128 + signal).
    int wait();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// Path of a helper program built from tests/helpers.
std::string helperProgram(const std::string& name);

} // namespace veradon::test
