#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace veradon {

// A gate that background work passes between items: open unless paused. `wait` blocks the calling
// (scan) thread while the gate is paused and returns as soon as it opens or the token is cancelled;
// the thread that pauses and resumes never blocks. Thread-safe.
class PauseGate {
public:
    void pause();
    void resume();
    bool isPaused() const;

    // Returns false when it returned because of cancellation, true when the gate is open.
    bool wait(std::stop_token token = {}) const;
    // The same, returning false also when the time ran out while the gate stayed paused.
    bool waitFor(std::chrono::milliseconds timeout, std::stop_token token = {}) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    bool paused_ = false;
};

} // namespace veradon
