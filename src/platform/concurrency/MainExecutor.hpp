#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace veradon {

// Where results of background work are delivered: the Qt main thread in the application, the
// agent's main loop, or a plain thread or queue in tests and developer programs. Tasks posted to one
// executor run one at a time, in the order they were posted. Thread-safe.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    virtual void post(std::function<void()> task) = 0;

    // Posts `task` and blocks the calling (background) thread until it has run; exceptions propagate.
    // Never call it from the executor's own thread.
    template <typename F>
    auto call(F&& task) -> decltype(task()) {
        using R = decltype(task());
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        post([promise, fn = std::forward<F>(task)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    promise->set_value();
                } else {
                    promise->set_value(fn());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return future.get();
    }
};

// An executor with a thread of its own that runs posted tasks serially until destroyed (pending
// tasks are run before the thread ends).
class ThreadExecutor final : public MainExecutor {
public:
    ThreadExecutor();
    ~ThreadExecutor() override;
    void post(std::function<void()> task) override;
    bool isCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

// An executor that only queues; the owner runs the tasks with `runPending()` (single-threaded tests).
class QueueExecutor final : public MainExecutor {
public:
    void post(std::function<void()> task) override;
    // Runs queued tasks, including those posted while running, until the queue is empty; returns the count.
    int runPending();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

} // namespace veradon
