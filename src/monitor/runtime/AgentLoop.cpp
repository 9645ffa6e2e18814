/*
 * Runs tasks, timers and descriptor callbacks on one thread around a single `poll`. Each turn of
 * `run` works out the nearest deadline, sleeps until then or until a descriptor is ready, and runs
 * posted tasks, then ready watches, then due timers. `post` and `quit` take the mutex and write to
 * an eventfd to end the sleep, so other threads can use them; timers, watches and deadline sources
 * are unlocked and belong to the loop's thread.
 */
#include "monitor/runtime/AgentLoop.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace veradon {

AgentLoop::AgentLoop() {
    wakeFD_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFD_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    loopThread_ = std::this_thread::get_id();
}

AgentLoop::~AgentLoop() {
    if (wakeFD_ >= 0) ::close(wakeFD_);
}

void AgentLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
    }
    // Written after the task is queued, so the woken loop finds it. Several writes add up in the
    // eventfd's counter and may cause a single wake-up.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFD_, &one, sizeof one);
}

void AgentLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFD_, &one, sizeof one);
}

AgentLoop::TimerID AgentLoop::scheduleAt(Clock::time_point when, std::function<void()> task) {
    const TimerID id = nextTimer_++;
    // Two views of one timer: `timers_` finds it by id, `timerOrder_` by time. Both must change
    // together.
    timers_[id] = {when, std::move(task)};
    timerOrder_.emplace(when, id);
    return id;
}

void AgentLoop::cancel(TimerID timer) {
    const auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    // Timers may share a time, so the id decides: with 4 and 5 due at the same instant, cancelling
    // 5 must pass over 4.
    const auto range = timerOrder_.equal_range(it->second.first);
    for (auto entry = range.first; entry != range.second; ++entry) {
        if (entry->second == timer) {
            timerOrder_.erase(entry);
            break;
        }
    }
    timers_.erase(it);
}

void AgentLoop::watch(int descriptor, short events, std::function<void()> ready) {
    watches_[descriptor] = Watch{events, std::move(ready)};
}

void AgentLoop::unwatch(int descriptor) { watches_.erase(descriptor); }

void AgentLoop::addDeadlineSource(std::function<std::optional<Clock::time_point>()> nextDeadline,
                                  std::function<void(Clock::time_point now)> fire) {
    deadlineSources_.push_back({std::move(nextDeadline), std::move(fire)});
}

void AgentLoop::driveEvents(FileEventHub& hub) {
    // Both callbacks hold a reference to the hub, which must therefore outlive the loop's use of
    // them.
    watch(hub.descriptor(), POLLIN, [&hub] { hub.readAvailable(); });
    addDeadlineSource([&hub] { return hub.nextDeliveryTime(); }, [&hub](Clock::time_point now) { hub.deliverDue(now); });
}

void AgentLoop::runPosted() {
    std::uint64_t count = 0;
    // Resets the counter before taking tasks; a post arriving later raises it again, so its
    // wake-up is not lost. Being non-blocking, the read returns even at zero.
    [[maybe_unused]] const auto read = ::read(wakeFD_, &count, sizeof count);
    for (;;) {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            if (quit_ || posted_.empty()) return;
            // Swapping lets tasks run without the lock, so they may call `post` themselves; what
            // they add runs in the next round of this loop. A quit takes effect between rounds,
            // not within one.
            tasks.swap(posted_);
        }
        for (auto& task : tasks) task();
    }
}

void AgentLoop::runDueTimers() {
    const auto now = Clock::now();
    while (!timerOrder_.empty() && timerOrder_.begin()->first <= now) {
        const TimerID id = timerOrder_.begin()->second;
        timerOrder_.erase(timerOrder_.begin());
        // Taken out of both containers before it runs, so a callback that cancels its own id finds
        // nothing and may schedule anew.
        auto node = timers_.extract(id);
        if (!node.empty()) node.mapped().second();
    }
    for (std::size_t i = 0; i < deadlineSources_.size(); ++i) {
        const auto due = deadlineSources_[i].next();
        if (due && *due <= now) deadlineSources_[i].fire(now);
    }
}

void AgentLoop::run() {
    loopThread_ = std::this_thread::get_id();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (quit_) return;
        }
        std::optional<Clock::time_point> wakeAt;
        if (!timerOrder_.empty()) wakeAt = timerOrder_.begin()->first;
        for (const auto& source : deadlineSources_) {
            const auto due = source.next();
            if (due && (!wakeAt || *due < *wakeAt)) wakeAt = due;
        }
        int timeout = -1;
        if (wakeAt) {
            // Rounded up, as 0.4 ms left would otherwise become 0 and make `poll` spin until the
            // deadline. Overdue times give 0, and waits beyond a day are cut to 86,400,000 ms,
            // which fits an int; the next turn computes the rest.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - Clock::now());
            timeout = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 24 * 3600 * 1000));
        }
        std::vector<pollfd> descriptors{{wakeFD_, POLLIN, 0}};
        for (const auto& [fd, watch] : watches_) descriptors.push_back({fd, watch.events, 0});
        const int count = ::poll(descriptors.data(), descriptors.size(), timeout);
        if (count < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
        if (count > 0) {
            if (descriptors[0].revents) runPosted();
            for (std::size_t i = 1; i < descriptors.size(); ++i) {
                if (!descriptors[i].revents) continue;
                // Looked up again because an earlier callback in this turn may have removed the
                // watch.
                const auto watch = watches_.find(descriptors[i].fd);
                if (watch == watches_.end()) continue;
                auto callback = watch->second.ready; // the callback may unwatch itself
                callback();
            }
        }
        runDueTimers();
    }
}

} // namespace veradon
