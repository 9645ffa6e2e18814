#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/concurrency/MainExecutor.hpp"
#include "platform/events/FileEventHub.hpp"

namespace veradon {

// The agent's main loop, its "main actor": one thread polls an eventfd for posted work, the
// descriptors it was asked to watch and the earliest timer, and runs every callback itself, one at
// a time. Other threads only post. Sleeps in poll(2) while nothing is due.
class AgentLoop final : public MainExecutor {
public:
    using Clock = std::chrono::steady_clock;
    using TimerID = std::uint64_t;

    AgentLoop();
    ~AgentLoop() override;
    AgentLoop(const AgentLoop&) = delete;
    AgentLoop& operator=(const AgentLoop&) = delete;

    // Thread-safe.
    void post(std::function<void()> task) override;
    // Thread-safe: `run()` returns after the callback that is running now.
    void quit();

    // Loop thread only (or before `run()`).
    TimerID scheduleAt(Clock::time_point when, std::function<void()> task);
    TimerID scheduleAfter(Clock::duration delay, std::function<void()> task) {
        return scheduleAt(Clock::now() + delay, std::move(task));
    }
    void cancel(TimerID timer);
    // Calls `ready` whenever poll reports one of `events` on the descriptor.
    void watch(int descriptor, short events, std::function<void()> ready);
    void unwatch(int descriptor);
    // A source with deadlines of its own: asked before every poll when it next needs to run, and
    // run once that time has come.
    void addDeadlineSource(std::function<std::optional<Clock::time_point>()> nextDeadline,
                           std::function<void(Clock::time_point now)> fire);

    // Reads the hub's events when they arrive and delivers its batches when they are due.
    void driveEvents(FileEventHub& hub);

    // Runs until `quit()`.
    void run();
    bool isLoopThread() const { return std::this_thread::get_id() == loopThread_; }

private:
    struct Watch {
        short events;
        std::function<void()> ready;
    };
    struct DeadlineSource {
        std::function<std::optional<Clock::time_point>()> next;
        std::function<void(Clock::time_point)> fire;
    };
    void runPosted();
    void runDueTimers();

    int wakeFD_ = -1;
    std::mutex mutex_;
    std::vector<std::function<void()>> posted_;
    bool quit_ = false;

    std::multimap<Clock::time_point, TimerID> timerOrder_;
    std::map<TimerID, std::pair<Clock::time_point, std::function<void()>>> timers_;
    TimerID nextTimer_ = 1;
    std::map<int, Watch> watches_;
    std::vector<DeadlineSource> deadlineSources_;
    std::thread::id loopThread_;
};

} // namespace veradon
