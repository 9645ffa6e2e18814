#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/concurrency/Cancellation.hpp"
#include "platform/concurrency/ThreadPool.hpp"

namespace veradon {

namespace worker_window_detail {

// How long a thread of a window looks for its next hand-over before it sleeps: about what a cache
// hit's work takes, far less than a sleep and a wake cost together.
inline constexpr std::chrono::microseconds kSpinLimit{50};

// Polls `ready` for up to kSpinLimit; whether it became true. A thread spins only while what it
// waits for comes that soon: after a longer sleep it sleeps at once, until a sleep is short again.
template <typename Ready>
bool spinUntil(Ready&& ready) {
    const auto end = std::chrono::steady_clock::now() + kSpinLimit;
    for (unsigned turn = 1;; ++turn) {
        if (ready()) return true;
        if (turn % 64 == 0 && std::chrono::steady_clock::now() >= end) return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
}

} // namespace worker_window_detail

// The outcome of one item of a worker window: the item handed in (the caller's own, valid while
// the window runs) and either the operation's value or the exception it raised.
template <typename Item, typename Value>
struct WindowOutcome {
    const Item& item;
    std::optional<Value> value;
    std::exception_ptr error;

    bool succeeded() const { return value.has_value(); }
};

// A bounded sliding window over `items`: at most `workerCount` (at least 1, at most the item count)
// operations run at once, on as many worker threads, taken from the process's thread pool for the
// call and handed back before it returns, that see a stop token linked to the caller's current
// token. Everything else runs on the calling thread, one call after another: `waitIfPaused` before
// every start, `onStart`, and per finished item (in order of completion) `onFinish` then
// `onOutcome`; each finished item is replaced by the next one. Once the caller's token is cancelled
// no item is started any more and running operations are asked to stop, but every started item
// still reaches `onFinish` and `onOutcome`. Returns when every started item has been handed over.
// When a callback throws, every running operation is asked to stop and joined, and the exception
// goes on to the caller; the outcomes not yet handed over are dropped.
//
// Short items (answers from a cache) cost little more than their work: the caller takes every
// outcome that finished while it was busy at once, a thread that waits for the other side looks
// for a short while before it sleeps, and each side is woken only while it sleeps. Before the
// caller sleeps until an item finishes it calls `beforeWait`, e.g. to pass on what it holds.
template <typename Item, typename Value>
class WorkerWindow {
public:
    using Outcome = WindowOutcome<Item, Value>;

    std::function<void()> waitIfPaused;                 // optional; blocks while paused
    std::function<void(const Item&)> onStart;           // optional
    std::function<void(const Item&)> onFinish;          // optional
    std::function<Value(const Item&)> operation;        // required; runs on a worker thread
    std::function<void(Outcome&&)> onOutcome;           // required
    std::function<void()> beforeWait;                   // optional; the caller is about to sleep

    void run(const std::vector<Item>& items, int workerCount) {
        if (items.empty()) return;
        const size_t width = std::min(items.size(), static_cast<size_t>(std::max(1, workerCount)));
        const std::stop_token callerToken = cancellation::currentToken();

        std::mutex mutex;
        std::condition_variable handed;   // workers sleep on it: an item started, or the workers' end
        std::condition_variable finished; // the caller sleeps on it: an outcome
        std::deque<size_t> started;       // indexes of started items no worker has taken yet
        std::vector<Outcome> done;        // outcomes the caller has not taken yet
        size_t sleepingWorkers = 0;       // workers asleep on `handed` that no start has woken yet
        bool callerSleeps = false;        // the caller is asleep on `finished` and nobody woke it yet
        bool closing = false;
        // What the threads look at without the lock while they wait: started.size(), done.size()
        // and closing, each set under the lock.
        std::atomic<size_t> startedCount{0};
        std::atomic<size_t> doneCount{0};
        std::atomic<bool> closingSeen{false};
        std::vector<std::unique_ptr<LinkedStopSource>> stops;
        size_t workersMade = 0;
        ThreadPool::Group workers; // after what the workers use: it waits for them when it goes
        size_t next = 0;
        size_t inFlight = 0;

        // A worker runs the started items one after another until the window closes.
        auto addWorker = [&] {
            stops.push_back(std::make_unique<LinkedStopSource>(callerToken));
            ++workersMade;
            workers.start([&, token = stops.back()->token()] {
                cancellation::Scope scope(token);
                bool spins = true;
                std::unique_lock lock(mutex);
                for (;;) {
                    if (spins && started.empty() && !closing) {
                        lock.unlock();
                        worker_window_detail::spinUntil([&] {
                            return startedCount.load(std::memory_order_relaxed) > 0 ||
                                   closingSeen.load(std::memory_order_relaxed);
                        });
                        lock.lock();
                    }
                    if (started.empty() && !closing) {
                        const auto asleep = std::chrono::steady_clock::now();
                        // Counted again after every wake: a start may have found this worker
                        // asleep and woken it for an item another worker took first.
                        while (started.empty() && !closing) {
                            ++sleepingWorkers;
                            handed.wait(lock);
                        }
                        spins = std::chrono::steady_clock::now() - asleep < worker_window_detail::kSpinLimit;
                    }
                    if (started.empty()) return;
                    const size_t index = started.front();
                    started.pop_front();
                    startedCount.store(started.size(), std::memory_order_relaxed);
                    lock.unlock();
                    Outcome outcome{items[index], std::nullopt, nullptr};
                    try {
                        outcome.value.emplace(operation(items[index]));
                    } catch (...) {
                        outcome.error = std::current_exception();
                    }
                    lock.lock();
                    done.push_back(std::move(outcome));
                    doneCount.store(done.size(), std::memory_order_relaxed);
                    if (callerSleeps) {
                        callerSleeps = false;
                        lock.unlock(); // so that the caller does not wake into a held lock
                        finished.notify_one();
                        lock.lock();
                    }
                }
            });
        };
        // The workers still run the items started before (asked to stop, if so), then end.
        auto close = [&] {
            {
                std::lock_guard lock(mutex);
                closing = true;
                closingSeen.store(true, std::memory_order_relaxed);
            }
            handed.notify_all();
            workers.join();
        };
        auto enqueueNext = [&]() -> bool {
            if (next >= items.size() || callerToken.stop_requested()) return false;
            if (waitIfPaused) waitIfPaused();
            if (callerToken.stop_requested()) return false;
            const size_t index = next++;
            if (onStart) onStart(items[index]);
            if (workersMade < width) addWorker();
            bool wake = false;
            {
                std::lock_guard lock(mutex);
                started.push_back(index);
                startedCount.store(started.size(), std::memory_order_relaxed);
                if (sleepingWorkers > 0) {
                    --sleepingWorkers;
                    wake = true;
                }
            }
            ++inFlight;
            if (wake) handed.notify_one();
            return true;
        };

        try {
            for (size_t i = 0; i < width; ++i) {
                if (!enqueueNext()) break;
            }
            std::vector<Outcome> taken;
            bool spins = true;
            while (inFlight > 0) {
                {
                    std::unique_lock lock(mutex);
                    if (done.empty()) {
                        lock.unlock();
                        const bool soon = spins && worker_window_detail::spinUntil([&] {
                            return doneCount.load(std::memory_order_relaxed) > 0;
                        });
                        if (!soon && beforeWait) beforeWait();
                        lock.lock();
                    }
                    if (done.empty()) {
                        const auto asleep = std::chrono::steady_clock::now();
                        while (done.empty()) {
                            callerSleeps = true;
                            finished.wait(lock);
                        }
                        callerSleeps = false;
                        spins = std::chrono::steady_clock::now() - asleep < worker_window_detail::kSpinLimit;
                    }
                    taken.swap(done); // `done` gets the emptied storage of the last turn
                    doneCount.store(0, std::memory_order_relaxed);
                }
                for (Outcome& outcome : taken) {
                    --inFlight;
                    if (onFinish) onFinish(outcome.item);
                    onOutcome(std::move(outcome));
                    if (callerToken.stop_requested()) {
                        for (auto& stop : stops) stop->requestStop();
                    } else {
                        enqueueNext();
                    }
                }
                taken.clear();
            }
        } catch (...) {
            // A callback on this thread failed: the workers refer to this frame, so every one is
            // asked to stop and joined before the error goes on. Their outcomes are dropped.
            for (auto& stop : stops) stop->requestStop();
            close();
            throw;
        }
        close();
    }
};

} // namespace veradon
