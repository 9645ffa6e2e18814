/*
 * Passes events from a producer to an executor through a bounded deque. push waits for room,
 * appends the event and posts a drain unless one is already posted. Each drain takes one batch
 * under the lock, applies it unlocked and is followed by another while events remain. finish uses
 * the same drains, so its completion runs after the last batch.
 */
#include "app/session/scan/ScanEventChannel.hpp"

#include <algorithm>

#include "platform/concurrency/MainExecutor.hpp"

namespace veradon {

std::shared_ptr<ScanEventChannel> ScanEventChannel::make(std::shared_ptr<MainExecutor> main, Apply apply,
                                                         std::size_t capacity, std::size_t batchSize) {
    return std::make_shared<ScanEventChannel>(std::move(main), std::move(apply), capacity, batchSize);
}

ScanEventChannel::ScanEventChannel(std::shared_ptr<MainExecutor> main, Apply apply, std::size_t capacity,
                                   std::size_t batchSize)
    : main_(std::move(main)), apply_(std::move(apply)), capacity_(std::max<std::size_t>(capacity, 1)),
      batchSize_(std::max<std::size_t>(batchSize, 1)) {}

bool ScanEventChannel::push(ScanEvent event, std::stop_token token) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, token, [&] { return closed_ || events_.size() < capacity_; });
    // The wait also ends when the token stops, so a channel that is still full means the event was
    // not queued. If there is room, the event is queued even with a stopped token.
    if (closed_ || events_.size() >= capacity_) return false;
    events_.push_back(std::move(event));
    peakDepth_ = std::max(peakDepth_, events_.size());
    scheduleDrainLocked();
    return true;
}

void ScanEventChannel::finish(std::function<void()> completion) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    completion_ = std::move(completion);
    finishing_ = true;
    // Needed even when no events are queued, since only a drain runs the completion.
    scheduleDrainLocked();
}

void ScanEventChannel::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        events_.clear();
        completion_ = nullptr;
        finishing_ = false;
    }
    notFull_.notify_all();
}

std::size_t ScanEventChannel::peakDepth() const {
    std::lock_guard lock(mutex_);
    return peakDepth_;
}

std::size_t ScanEventChannel::depth() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

// The caller holds mutex_. The executor has to run the task later, not inside post, because drain
// locks the same mutex. shared_from_this requires a channel owned by a shared_ptr, as make
// returns.
void ScanEventChannel::scheduleDrainLocked() {
    if (drainPosted_) return;
    drainPosted_ = true;
    main_->post([self = shared_from_this()] { self->drain(); });
}

void ScanEventChannel::drain() {
    std::vector<ScanEvent> batch;
    std::function<void()> completion;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            drainPosted_ = false;
            return;
        }
        const std::size_t count = std::min(batchSize_, events_.size());
        batch.reserve(count);
        // With 1000 queued events and a batch size of 512, one drain takes 512 and the next 488;
        // the completion goes with the second.
        for (std::size_t i = 0; i < count; ++i) {
            batch.push_back(std::move(events_.front()));
            events_.pop_front();
        }
        if (events_.empty()) {
            // Cleared only once the deque is empty; until then the follow-up drain below is
            // already posted, and a push must not add another.
            drainPosted_ = false;
            if (finishing_) {
                completion = std::move(completion_);
                completion_ = nullptr;
                finishing_ = false;
            }
        } else {
            // The rest goes in a later turn, so other main-thread work runs between batches.
            main_->post([self = shared_from_this()] { self->drain(); });
        }
    }
    // Wakes the producer before the batch is applied, so it can refill the channel meanwhile.
    notFull_.notify_all();
    if (!batch.empty()) apply_(batch);
    {
        // `apply` may have closed the channel (the run was stopped): its completion is dropped.
        std::lock_guard lock(mutex_);
        if (closed_) return;
    }
    // Runs without the lock, so the completion may itself call close() or depth().
    if (completion) completion();
}

} // namespace veradon
