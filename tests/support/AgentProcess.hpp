#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.hpp"

namespace veradon::test {

// The agent (VERADON_MONITOR_PROGRAM unless told) as a child process; its output is drained on a thread of its own, so it never blocks
// on a full pipe. Killed at the end of the test when it still runs.
class AgentProcess {
public:
    explicit AgentProcess(const std::filesystem::path& program = VERADON_MONITOR_PROGRAM, const std::vector<std::string>& arguments = {})
        : process_(veradon::ChildProcess::spawn(program, arguments)) {
        output_ = std::async(std::launch::async, [process = process_] { return process->collect(); });
    }
    ~AgentProcess() {
        if (!output_.valid()) return;
        process_->kill();
        const auto output = output_.get();
        // The agent's log explains a failure.
        if (::testing::Test::HasFailure()) {
            const std::string& log = output.standardError;
            std::cerr << "agent log:\n" << log.substr(log.size() > 6000 ? log.size() - 6000 : 0) << "\n";
        }
    }
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    pid_t pid() const { return process_->pid(); }
    // The output once the agent has ended within the time; nullopt while it still runs.
    std::optional<veradon::ChildProcess::Output> exited(std::chrono::seconds timeout) {
        if (output_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
        return output_.get();
    }

private:
    std::shared_ptr<veradon::ChildProcess> process_;
    std::future<veradon::ChildProcess::Output> output_;
};

} // namespace veradon::test
