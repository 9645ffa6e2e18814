#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace veradon {

// A background thread for recomputations where only the newest request matters (result state,
// Smart Select, proof frames): `submit` replaces a job that has not started yet, so a burst of
// requests costs at most the job running now plus the last one. A job that started runs to its end;
// its caller drops a stale result by its own guard (generation, task token, focused group).
//
// The thread belongs to the process (`BackgroundActivity::startWorker`, joined before the program
// ends) and keeps its state by `shared_ptr`: destroying the worker never waits for a running job
// (the owner, a window's model, must not block when it closes), it only lets the thread end after
// it. Jobs hold what they use by value or `shared_ptr`.
//
// Threading: `submit` from one owner thread; jobs run on the worker's thread, one at a time.
class CoalescingWorker {
public:
    CoalescingWorker();
    ~CoalescingWorker();
    CoalescingWorker(const CoalescingWorker&) = delete;
    CoalescingWorker& operator=(const CoalescingWorker&) = delete;

    void submit(std::function<void()> job);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::function<void()> next;
        bool stopping = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace veradon
