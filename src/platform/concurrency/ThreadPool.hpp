#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veradon {

// Threads kept for reuse: a task starts at once on an idle thread, or on a new one when every
// thread is busy, so a task never waits for another to end (tasks that wait for each other cannot
// lock up) and short windows of parallel work do not pay for making threads. A thread that ran a
// task waits for the next; the threads end with the pool (the shared one at exit). A task that
// throws ends the program, as a throwing thread would.
//
// Threading: any thread; a task must not wait for its own group.
class ThreadPool {
public:
    ThreadPool() = default;
    ~ThreadPool(); // waits for the running tasks, then ends every thread
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The process's pool.
    static ThreadPool& shared();

    // How many threads the pool has made so far.
    std::size_t threadCount() const;

    // Tasks started together whose end the starter waits for. `join` (also on destruction) returns
    // once every task started has ended and its thread is idle again, so the task's captures may
    // refer to the starter's frame.
    class Group {
    public:
        explicit Group(ThreadPool& pool = shared()) : pool_(pool) {}
        ~Group() { join(); }
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

        // Throws what making a thread throws; the task then never runs.
        void start(std::function<void()> task);
        void join();

    private:
        friend class ThreadPool;
        void ended();

        ThreadPool& pool_;
        std::mutex mutex_;
        std::condition_variable allEnded_;
        std::size_t running_ = 0;
    };

private:
    struct Task {
        std::function<void()> work;
        Group* group = nullptr;
    };

    void start(Task task);
    void serve();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::vector<std::thread> threads_;
    std::size_t waiting_ = 0; // threads waiting for a task, none of which has taken one yet
    bool ending_ = false;
};

} // namespace veradon
