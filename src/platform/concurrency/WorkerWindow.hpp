#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

// The outcome of one item of a worker window: the item handed in and either the operation's value
// or the exception it raised.
template <typename Item, typename Value>
struct WindowOutcome {
    Item item;
    std::optional<Value> value;
    std::exception_ptr error;

    bool succeeded() const { return value.has_value(); }
};

// A bounded sliding window over `items`: at most `workerCount` (at least 1, at most the item count)
// operations run at once, each on a thread of its own that sees a stop token linked to the caller's
// current token. Everything else runs on the calling thread, one call after another: `waitIfPaused`
// before every start, `onStart`, and per finished item (in order of completion) `onFinish` then
// `onOutcome`; each finished item is replaced by the next one. Once the caller's token is cancelled
// no item is started any more and running operations are asked to stop, but every started item still
// reaches `onFinish` and `onOutcome`. Returns when every started item has been handed over. When a
// callback throws, every running operation is asked to stop and joined, and the exception goes on
// to the caller; the outcomes not yet handed over are dropped.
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

        struct Child {
            std::unique_ptr<LinkedStopSource> stop;
            std::thread thread;
        };
        std::mutex mutex;
        std::condition_variable finished;
        std::deque<std::pair<typename std::list<Child>::iterator, Outcome>> done;
        std::list<Child> running;
        size_t next = 0;

        auto enqueueNext = [&]() -> bool {
            if (next >= items.size() || callerToken.stop_requested()) return false;
            if (waitIfPaused) waitIfPaused();
            if (callerToken.stop_requested()) return false;
            const Item& item = items[next++];
            if (onStart) onStart(item);
            running.push_back(Child{std::make_unique<LinkedStopSource>(callerToken), {}});
            auto slot = std::prev(running.end());
            slot->thread = std::thread([&, slot, token = slot->stop->token(), itemCopy = item]() mutable {
                Outcome outcome{itemCopy, std::nullopt, nullptr};
                {
                    cancellation::Scope scope(token);
                    try {
                        outcome.value.emplace(operation(itemCopy));
                    } catch (...) {
                        outcome.error = std::current_exception();
                    }
                }
                {
                    std::lock_guard lock(mutex);
                    done.emplace_back(slot, std::move(outcome));
                }
                finished.notify_one();
            });
            return true;
        };

        try {
            for (size_t i = 0; i < width; ++i) {
                if (!enqueueNext()) break;
            }
            while (!running.empty()) {
                std::unique_lock lock(mutex);
                finished.wait(lock, [&] { return !done.empty(); });
                auto [slot, outcome] = std::move(done.front());
                done.pop_front();
                lock.unlock();
                slot->thread.join();
                running.erase(slot);
                if (onFinish) onFinish(outcome.item);
                onOutcome(std::move(outcome));
                if (callerToken.stop_requested()) {
                    for (auto& child : running) child.stop->requestStop();
                } else {
                    enqueueNext();
                }
            }
        } catch (...) {
            // A callback on this thread failed: the workers refer to this frame, so every one is
            // asked to stop and joined before the error goes on. Their outcomes are dropped.
            for (auto& child : running) child.stop->requestStop();
            for (auto& child : running) {
                if (child.thread.joinable()) child.thread.join();
            }
            throw;
        }
    }
};

} // namespace veradon
