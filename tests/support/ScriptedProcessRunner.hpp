/*
 * A test double whose answers come from a function given by the test. run() appends to a list
 * under a lock and calls() returns a copy of it, so tests may inspect it while other threads still
 * make calls.
 */
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/process/ProcessRunning.hpp"

namespace veradon::test {

// A process runner that runs nothing: it records each call and answers with the test's script.
class ScriptedProcessRunner final : public ProcessRunning {
public:
    struct Call {
        FileURL executable;
        std::vector<std::string> arguments;
    };
    using Script = std::function<ProcessOutput(const Call&)>;

    explicit ScriptedProcessRunner(Script script) : script_(std::move(script)) {}

    ProcessOutput run(const FileURL& executableURL, const std::vector<std::string>& arguments) const override {
        Call call{executableURL, arguments};
        {
            // The lock covers the recording only and is released before the script runs, so a
            // script may read calls() or call run() again without deadlock. A call whose script
            // throws stays recorded.
            std::lock_guard guard(mutex_);
            calls_.push_back(call);
        }
        return script_(call);
    }

    std::vector<Call> calls() const {
        std::lock_guard guard(mutex_);
        return calls_;
    }

private:
    Script script_;
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
};

} // namespace veradon::test
