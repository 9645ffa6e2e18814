#include "core/pipeline/ScanPipelineReporter.hpp"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace veradon {

class ScanPipeline::Reporter::Queue : public std::enable_shared_from_this<Queue> {
public:
    Queue(MainExecutor& main, const EventHandler& handler, std::size_t capacity)
        : main_(main), handler_(handler), capacity_(std::max<std::size_t>(capacity, 1)) {}

    // Queues `event` (waiting for room) and posts a delivery unless one is on its way.
    void push(ScanEvent event) {
        {
            std::unique_lock lock(mutex_);
            waitForRoom(lock);
            events_.push_back(std::move(event));
            if (deliveryPosted_) return;
            deliveryPosted_ = true;
        }
        // Posted without the lock: an executor may run the delivery right here.
        postDelivery();
        throwIfFailed();
    }

    // push() for several events at once: they wait for room together and share one delivery.
    void pushAll(std::vector<ScanEvent>& events) {
        if (events.empty()) return;
        {
            std::unique_lock lock(mutex_);
            waitForRoom(lock);
            if (events_.empty()) {
                events_.swap(events); // the caller gets the emptied storage back to fill again
            } else {
                std::move(events.begin(), events.end(), std::back_inserter(events_));
                events.clear();
            }
            if (deliveryPosted_) return;
            deliveryPosted_ = true;
        }
        // Posted without the lock: an executor may run the delivery right here.
        postDelivery();
        throwIfFailed();
    }

    // Returns once nothing is queued or being handled, or once the handler failed.
    void waitUntilHandled() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return failure_ || (events_.empty() && !deliveryPosted_); });
    }

    void throwIfFailed() const {
        std::lock_guard lock(mutex_);
        if (failure_) std::rethrow_exception(failure_);
    }

    // From now on the handler is not called any more.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        events_.clear();
    }

private:
    void waitForRoom(std::unique_lock<std::mutex>& lock) {
        changed_.wait(lock, [this] { return failure_ || events_.size() < capacity_; });
        if (failure_) std::rethrow_exception(failure_);
    }

    // One delivery posted on the main executor; discarded unrun, it fails the queue, so that the
    // scan thread does not wait for events that will never be handled.
    struct Delivery {
        std::shared_ptr<Queue> queue;
        bool ran = false;
        ~Delivery() {
            if (!ran) queue->fail(std::make_exception_ptr(std::runtime_error("the scan's events were discarded unhandled")));
        }
    };

    void postDelivery() {
        auto delivery = std::make_shared<Delivery>(shared_from_this());
        main_.post([delivery] {
            delivery->ran = true;
            delivery->queue->deliver();
        });
    }

    // On the main executor: hands every event queued so far to the handler, then posts the next
    // delivery when more came meanwhile, so that other tasks of the executor run in between.
    void deliver() {
        std::vector<ScanEvent> batch;
        batch.swap(spare_);
        {
            std::lock_guard lock(mutex_);
            if (closed_ || failure_) {
                deliveryPosted_ = false;
                changed_.notify_all();
                return;
            }
            batch.swap(events_);
        }
        changed_.notify_all(); // room again
        std::exception_ptr failure;
        try {
            for (const auto& event : batch) handler_(event);
        } catch (...) {
            failure = std::current_exception();
        }
        batch.clear();
        spare_.swap(batch); // its storage serves the next delivery: no allocation per event
        bool again = false;
        {
            std::lock_guard lock(mutex_);
            if (failure && !failure_) failure_ = failure;
            if (failure_) events_.clear();
            again = !failure_ && !closed_ && !events_.empty();
            if (!again) deliveryPosted_ = false;
        }
        changed_.notify_all();
        if (again) postDelivery();
    }

    void fail(std::exception_ptr error) {
        {
            std::lock_guard lock(mutex_);
            if (!failure_ && !closed_) failure_ = std::move(error);
            events_.clear();
            deliveryPosted_ = false;
        }
        changed_.notify_all();
    }

    MainExecutor& main_;
    const EventHandler& handler_;
    const std::size_t capacity_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ScanEvent> events_;
    std::vector<ScanEvent> spare_; // emptied storage, used by the one delivery running at a time
    bool deliveryPosted_ = false; // a delivery is posted or running
    bool closed_ = false;
    std::exception_ptr failure_; // the handler's, or the executor's that discarded a delivery
};

ScanPipeline::Reporter::Reporter(MainExecutor& mainExecutor, const EventHandler& handler, std::size_t capacity)
    : queue_(handler ? std::make_shared<Queue>(mainExecutor, handler, capacity) : nullptr),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

ScanPipeline::Reporter::~Reporter() {
    if (!queue_) return;
    try {
        queue_->pushAll(held_);
    } catch (...) {
        // The phase failed already; a failed handler only ends the events sooner.
    }
    queue_->waitUntilHandled();
    queue_->close();
}

void ScanPipeline::Reporter::send(ScanEvent::Payload payload) {
    if (!queue_) return;
    if (!holding_) return queue_->push(ScanEvent{std::move(payload)});
    held_.push_back(ScanEvent{std::move(payload)});
    if (held_.size() >= capacity_) handOver();
}

void ScanPipeline::Reporter::handOver() {
    if (queue_) queue_->pushAll(held_);
}

void ScanPipeline::Reporter::flush() {
    if (!queue_) return;
    queue_->pushAll(held_);
    queue_->waitUntilHandled();
    queue_->throwIfFailed();
}

} // namespace veradon
