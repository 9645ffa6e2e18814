#include "app/session/monitor/MonitorWakePoster.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/monitor/MonitorIPC.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"

namespace veradon {

namespace {
struct Posts {
    std::mutex mutex;
    std::condition_variable drained;
    std::deque<std::string> names;
    bool draining = false;
};

// Never destroyed; the thread that sends the posts belongs to the process's background work, which
// the program joins before it ends, so no post runs while the bus connection is torn down.
Posts& posts() {
    static auto* shared = new Posts;
    return *shared;
}

// Sends the queued posts in order, then ends; the next post starts it again.
void drain() {
    auto& shared = posts();
    std::unique_lock lock(shared.mutex);
    while (!shared.names.empty()) {
        const std::string name = std::move(shared.names.front());
        shared.names.pop_front();
        lock.unlock();
        MonitorIPC::post(name);
        lock.lock();
    }
    shared.draining = false;
    shared.drained.notify_all();
}
} // namespace

void MonitorWakePoster::post(const std::string& name) {
    auto& shared = posts();
    std::lock_guard lock(shared.mutex);
    shared.names.push_back(name);
    if (shared.draining) return;
    shared.draining = true;
    BackgroundActivity::start(drain);
}

void MonitorWakePoster::waitForPosts() {
    auto& shared = posts();
    std::unique_lock lock(shared.mutex);
    shared.drained.wait(lock, [&] { return !shared.draining; });
}

} // namespace veradon
