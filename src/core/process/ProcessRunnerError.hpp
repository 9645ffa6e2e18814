#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// A program that ended badly: with a status other than 0 (`failed`) or killed by the watchdog
// (`timedOut`). what() is the user-readable description.
class ProcessRunnerError : public std::runtime_error {
public:
    enum class Kind { failed, timedOut };

    static ProcessRunnerError failed(FileURL executable, std::vector<std::string> arguments, std::int32_t exitCode,
                                     std::string stderr);
    static ProcessRunnerError timedOut(FileURL executable, std::vector<std::string> arguments, double timeout);

    Kind kind() const { return kind_; }
    const FileURL& executable() const { return executable_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    std::int32_t exitCode() const { return exitCode_; }       // failed only
    const std::string& stderrText() const { return stderr_; } // failed only; "" when not UTF-8
    double timeout() const { return timeout_; }               // timedOut only
    std::string errorDescription() const { return what(); }

private:
    ProcessRunnerError(Kind kind, FileURL executable, std::vector<std::string> arguments, std::int32_t exitCode,
                       std::string stderr, double timeout);

    Kind kind_;
    FileURL executable_;
    std::vector<std::string> arguments_;
    std::int32_t exitCode_;
    std::string stderr_;
    double timeout_;
};

} // namespace veradon
