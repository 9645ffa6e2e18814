#include "platform/concurrency/BackgroundActivity.hpp"

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace veradon {
namespace {

struct Activities {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

// Never destroyed: activities may end while static objects are being torn down.
Activities& activities() {
    static auto* shared = new Activities;
    return *shared;
}

void registerExitWait() {
    static const bool registered = [] {
        std::atexit([] { BackgroundActivity::waitForIdle(std::chrono::seconds(30)); });
        return true;
    }();
    (void)registered;
}

} // namespace

BackgroundActivity::BackgroundActivity() {
    registerExitWait();
    std::lock_guard lock(activities().mutex);
    ++activities().running;
}

BackgroundActivity::~BackgroundActivity() {
    auto& shared = activities();
    std::lock_guard lock(shared.mutex);
    if (--shared.running == 0) shared.idle.notify_all();
}

bool BackgroundActivity::waitForIdle(std::chrono::milliseconds limit) {
    auto& shared = activities();
    std::unique_lock lock(shared.mutex);
    return shared.idle.wait_for(lock, limit, [&] { return shared.running == 0; });
}

int BackgroundActivity::running() {
    std::lock_guard lock(activities().mutex);
    return activities().running;
}

} // namespace veradon
