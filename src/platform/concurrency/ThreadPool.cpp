#include "platform/concurrency/ThreadPool.hpp"

namespace veradon {

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

ThreadPool& ThreadPool::shared() {
    static ThreadPool pool;
    return pool;
}

std::size_t ThreadPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void ThreadPool::start(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (tasks_.size() > waiting_) {
        // Every thread is busy or already has a task to take: this one gets a thread of its own
        // (which waits for the lock before it looks for a task).
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (...) {
            tasks_.pop_back();
            throw;
        }
        ++waiting_;
    } else {
        wake_.notify_one();
    }
}

void ThreadPool::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        --waiting_;
        lock.unlock();
        task.work();
        task.work = nullptr; // what the task holds goes before its group hears of its end
        lock.lock();
        ++waiting_;
        lock.unlock();
        // After this the group may be gone: the thread touches nothing of it any more.
        task.group->ended();
        lock.lock();
    }
}

void ThreadPool::Group::start(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    try {
        pool_.start(Task{std::move(task), this});
    } catch (...) {
        std::lock_guard lock(mutex_);
        --running_; // it never started: nothing to wait for
        throw;
    }
}

void ThreadPool::Group::join() {
    std::unique_lock lock(mutex_);
    allEnded_.wait(lock, [this] { return running_ == 0; });
}

void ThreadPool::Group::ended() {
    // Notified under the lock: the joining thread cannot return, and destroy the group, before
    // this call has let go of it.
    std::lock_guard lock(mutex_);
    --running_;
    allEnded_.notify_all();
}

} // namespace veradon
