/*
 * Guards a flag with a mutex; waiters test it again after each wake, and a stop token can end
 * their wait early.
 */
#include "platform/concurrency/PauseGate.hpp"

namespace veradon {

void PauseGate::pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
}

void PauseGate::resume() {
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    changed_.notify_all();
}

bool PauseGate::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool PauseGate::wait(std::stop_token token) const {
    std::unique_lock lock(mutex_);
    // Returns the predicate's last value, so an open gate gives true even with a stopped token.
    return changed_.wait(lock, token, [this] { return !paused_; });
}

bool PauseGate::waitFor(std::chrono::milliseconds timeout, std::stop_token token) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, token, timeout, [this] { return !paused_; });
}

} // namespace veradon
