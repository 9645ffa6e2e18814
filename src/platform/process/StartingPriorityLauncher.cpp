/*
 * Starts programs one at a time on a worker thread. launch queues a request under the mutex, wakes
 * the worker and blocks on a future; serve takes requests from the front, runs them and settles
 * each one's promise.
 */
#include "platform/process/StartingPriorityLauncher.hpp"

#include <exception>
#include <stdexcept>

#include "platform/process/DetachedLaunch.hpp"

namespace veradon {

StartingPriorityLauncher::StartingPriorityLauncher() : thread_([this](std::stop_token stop) { serve(stop); }) {}

StartingPriorityLauncher::~StartingPriorityLauncher() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void StartingPriorityLauncher::launch(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::future<void> started;
    {
        std::lock_guard lock(mutex_);
        Request request{program, arguments, {}};
        // The future is taken before the request moves into the queue, since the worker may pop it
        // as soon as the lock is free.
        started = request.started.get_future();
        requests_.push_back(std::move(request));
    }
    wake_.notify_one();
    // Rethrows on the caller's thread what serve caught on the worker's.
    started.get();
}

void StartingPriorityLauncher::serve(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return !requests_.empty(); })) {
        Request request = std::move(requests_.front());
        requests_.pop_front();
        // Unlocked during the start, so that other callers can queue requests meanwhile.
        lock.unlock();
        try {
            launchDetached(request.program, request.arguments);
            request.started.set_value();
        } catch (...) {
            request.started.set_exception(std::current_exception());
        }
        lock.lock();
    }
    // Stopped: a request still waiting is refused rather than left hanging.
    for (auto& request : requests_) {
        request.started.set_exception(std::make_exception_ptr(std::runtime_error("the launcher has stopped")));
    }
}

} // namespace veradon
