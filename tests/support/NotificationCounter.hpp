#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ipc/DistributedNotificationCenter.hpp"
#include "support/Waiting.hpp"

namespace veradon::test {

// Counts the notifications of one name that a center delivers (on the center's thread).
class NotificationCounter {
public:
    NotificationCounter(DistributedNotificationCenter& center, const std::string& name) {
        observation_ = center.observe(name, [this](const std::string&) {
            std::lock_guard lock(mutex_);
            ++count_;
            changed_.notify_all();
        });
    }
    // False when there was no session bus to observe on.
    bool available() const { return observation_ != nullptr; }
    // True once `expected` notifications arrived within the limit.
    bool waitFor(int expected, std::chrono::milliseconds limit = kPatience) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count_ >= expected; });
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
    std::unique_ptr<DistributedNotificationCenter::Observation> observation_;
};

} // namespace veradon::test
