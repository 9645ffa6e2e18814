/*
 * Runs the newest submitted job on a background thread, using a single slot instead of a queue.
 * submit overwrites the slot under the mutex and wakes the thread, which takes the job out and
 * runs it unlocked, so a submit during a run fills the slot for the next round.
 */
#include "app/session/scan/CoalescingWorker.hpp"

#include "platform/concurrency/BackgroundActivity.hpp"

namespace veradon {

CoalescingWorker::CoalescingWorker() : state_(std::make_shared<State>()) {
    BackgroundActivity::startWorker([state = state_] {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&] { return state->stopping || state->next; });
            if (state->stopping) return;
            auto job = std::move(state->next);
            // A moved-from std::function has an unspecified value, so without this the wait could
            // see a job that was already taken.
            state->next = nullptr;
            lock.unlock();
            {
                const BackgroundActivity activity; // a job counts as running work
                job();
                job = nullptr; // release what the job holds before waiting again
            }
            lock.lock();
        }
    });
}

CoalescingWorker::~CoalescingWorker() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->next = nullptr;
    }
    state_->wake.notify_all();
}

void CoalescingWorker::submit(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->next = std::move(job);
    }
    state_->wake.notify_one();
}

} // namespace veradon
