#pragma once

#include <string>
#include <vector>

#include "core/process/ProcessOutput.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Starts a program and collects its output; the FFmpeg extractor depends only on this contract, so
// tests can put a scripted runner in its place.
class ProcessRunning {
public:
    virtual ~ProcessRunning() = default;

    // Runs `executableURL` with `arguments` (without the program name) and returns its output.
    // Throws the platform's launch error (std::system_error), CancellationError when the current
    // thread's stop token stops, or ProcessRunnerError.
    virtual ProcessOutput run(const FileURL& executableURL, const std::vector<std::string>& arguments) const = 0;
};

} // namespace veradon
