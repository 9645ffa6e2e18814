#pragma once

// Waiting in tests without timing in the verdict: a wait polls a predicate or blocks on a count, and
// its deadline is so long that only a run that is truly stuck reaches it, however loaded the machine.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace veradon::test {

// How long a test waits for something that must happen.
inline constexpr std::chrono::seconds kPatience{60};

// Polls `done` until it holds or `limit` ran out; returns its last value.
template <typename Predicate>
bool pollUntil(Predicate&& done, std::chrono::milliseconds limit = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1); // grows, so that a long wait polls rarely
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    return true;
}

// A count that threads add to and others wait on: forces an overlap ("go on once n workers are
// inside") or an order ("go on once the worker has reached this point"). Thread-safe.
class Arrivals {
public:
    void arrive() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    int count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // True once `expected` arrived within the limit.
    bool waitFor(int expected, std::chrono::milliseconds limit = kPatience) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count_ >= expected; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int count_ = 0;
};

} // namespace veradon::test
