#pragma once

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
template <typename Item, typename Value>
class WorkerWindow {
public:
    using Outcome = WindowOutcome<Item, Value>;

    std::function<void()> waitIfPaused;                 // optional; blocks while paused
    std::function<void(const Item&)> onStart;           // optional
    std::function<void(const Item&)> onFinish;          // optional
    std::function<Value(const Item&)> operation;        // required; runs on a worker thread
    std::function<void(Outcome&&)> onOutcome;           // required

    void run(const std::vector<Item>& items, int workerCount) {
        if (items.empty()) return;
        const size_t width = std::min(items.size(), static_cast<size_t>(std::max(1, workerCount)));
        const std::stop_token callerToken = cancellation::currentToken();

        std::mutex mutex;
        std::condition_variable handed;   // an item started, or the workers' end
        std::condition_variable finished; // an outcome
        std::deque<size_t> started;       // indexes of started items no worker has taken yet
        std::deque<Outcome> done;
        bool closing = false;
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
                for (;;) {
                    size_t index = 0;
                    {
                        std::unique_lock lock(mutex);
                        handed.wait(lock, [&] { return closing || !started.empty(); });
                        if (started.empty()) return;
                        index = started.front();
                        started.pop_front();
                    }
                    Outcome outcome{items[index], std::nullopt, nullptr};
                    try {
                        outcome.value.emplace(operation(items[index]));
                    } catch (...) {
                        outcome.error = std::current_exception();
                    }
                    {
                        std::lock_guard lock(mutex);
                        done.push_back(std::move(outcome));
                    }
                    finished.notify_one();
                }
            });
        };
        // The workers still run the items started before (asked to stop, if so), then end.
        auto close = [&] {
            {
                std::lock_guard lock(mutex);
                closing = true;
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
            {
                std::lock_guard lock(mutex);
                started.push_back(index);
            }
            ++inFlight;
            handed.notify_one();
            return true;
        };

        try {
            for (size_t i = 0; i < width; ++i) {
                if (!enqueueNext()) break;
            }
            while (inFlight > 0) {
                std::unique_lock lock(mutex);
                finished.wait(lock, [&] { return !done.empty(); });
                Outcome outcome = std::move(done.front());
                done.pop_front();
                lock.unlock();
                --inFlight;
                if (onFinish) onFinish(outcome.item);
                onOutcome(std::move(outcome));
                if (callerToken.stop_requested()) {
                    for (auto& stop : stops) stop->requestStop();
                } else {
                    enqueueNext();
                }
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
