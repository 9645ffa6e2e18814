/*
 * Queues tasks in a mutex-guarded deque and runs them in order, on a dedicated thread or in the
 * caller of `runPending`. Both take a task out under the lock but run it unlocked, so a task may
 * itself post.
 */
#include "platform/concurrency/MainExecutor.hpp"

namespace veradon {

// `thread_` is declared last, so the mutex, queue and flag exist before the new thread uses them.
ThreadExecutor::ThreadExecutor()
    : thread_([this] {
          std::unique_lock lock(mutex_);
          for (;;) {
              wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
              if (tasks_.empty()) return; // stopping and drained
              auto task = std::move(tasks_.front());
              tasks_.pop_front();
              lock.unlock();
              task();
              lock.lock();
          }
      }) {}

ThreadExecutor::~ThreadExecutor() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the thread cannot miss it between testing its condition and
        // falling asleep.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ThreadExecutor::post(std::function<void()> task) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex_);
        wasEmpty = tasks_.empty();
        tasks_.push_back(std::move(task));
    }
    // The thread sleeps only on an empty queue: a task added behind others needs no wake-up.
    if (wasEmpty) wake_.notify_one();
}

void QueueExecutor::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

int QueueExecutor::runPending() {
    int count = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return count;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // If this throws, the task is already off the queue and later ones stay for the next call.
        task();
        ++count;
    }
}

} // namespace veradon
