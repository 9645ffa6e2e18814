#pragma once

// Turns a thread that never comes back into a failed test program instead of a hung one: armed for
// a stretch of a test, it ends the process with a message when the stretch has not ended within the
// limit (a main thread caught in a loop cannot fail a test by itself, nor be woken).

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "support/Waiting.hpp"

namespace veradon::test {

class HangWatchdog {
public:
    explicit HangWatchdog(std::string what, std::chrono::seconds limit = kPatience)
        : thread_([this, what = std::move(what), limit] {
              std::unique_lock lock(mutex_);
              if (ended_.wait_for(lock, limit, [this] { return done_; })) return;
              std::fprintf(stderr, "FAILED: %s did not come back within %lld s\n", what.c_str(),
                           static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::_Exit(1);
          }) {}
    ~HangWatchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace veradon::test
