#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "core/pipeline/ScanEvent.hpp"

namespace veradon {

class MainExecutor;

// The ordered, bounded hand-over of one scan's events from the scan thread to the main thread.
// The scan thread pushes events; while the channel holds `capacity` events it waits (on the scan
// thread, never on the main thread). The main thread drains them in batches of at most `batchSize`,
// each batch applied by `apply` in one main-thread turn, in push order. `finish` queues a completion
// that runs on the main thread after the last event pushed before it was applied.
//
// After `close` nothing more is applied: pending events and the completion are dropped and waiting
// pushes return false. Drains are posted on the executor holding the channel, so a detached executor
// (a closed window) drops them together with everything they hold.
//
// Threading: `push` and `finish` from the scan thread (one producer); `close` from any thread;
// `apply` and the completion run on the executor.
class ScanEventChannel : public std::enable_shared_from_this<ScanEventChannel> {
public:
    using Apply = std::function<void(std::vector<ScanEvent>& batch)>;

    static constexpr std::size_t kDefaultCapacity = 4096;
    static constexpr std::size_t kDefaultBatchSize = 512;

    static std::shared_ptr<ScanEventChannel> make(std::shared_ptr<MainExecutor> main, Apply apply,
                                                  std::size_t capacity = kDefaultCapacity,
                                                  std::size_t batchSize = kDefaultBatchSize);

    // Queues the event; waits while the channel is full. False when the channel was closed or the
    // token stopped before the event could be queued (the event is dropped).
    bool push(ScanEvent event, std::stop_token token = {});
    void finish(std::function<void()> completion);
    void close();

    // The most events the channel has held at once.
    std::size_t peakDepth() const;
    std::size_t depth() const;

    ScanEventChannel(std::shared_ptr<MainExecutor> main, Apply apply, std::size_t capacity, std::size_t batchSize);

private:
    void scheduleDrainLocked();
    void drain();

    const std::shared_ptr<MainExecutor> main_;
    const Apply apply_;
    const std::size_t capacity_;
    const std::size_t batchSize_;

    mutable std::mutex mutex_;
    std::condition_variable_any notFull_;
    std::deque<ScanEvent> events_;
    std::function<void()> completion_;
    bool finishing_ = false;
    bool drainPosted_ = false;
    bool closed_ = false;
    std::size_t peakDepth_ = 0;
};

} // namespace veradon
