/*
 * Recycles byte buffers: give stores a buffer's memory and take hands out the tightest suitable
 * one, emptied. Both share the list and its running total of capacities under one mutex, while
 * allocating and freeing happen outside it.
 */
#include "platform/image/PictureBufferPool.hpp"

#include <utility>

namespace veradon {

PictureBufferPool::PictureBufferPool(std::size_t capacityBytes) : capacityBytes_(capacityBytes) {}

std::vector<std::uint8_t> PictureBufferPool::take(std::size_t size) {
    std::vector<std::uint8_t> bytes;
    {
        const std::lock_guard lock(mutex_);
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            // Halving the capacity avoids overflow in doubling size. For size 100, capacities from
            // 100 to 201 pass.
            const bool fits = it->capacity() >= size && it->capacity() / 2 <= size;
            if (fits && (best == kept_.end() || it->capacity() < best->capacity())) best = it;
        }
        if (best != kept_.end()) {
            bytes = std::move(*best);
            kept_.erase(best);
            // The list entry is gone by now, so the capacity is read from the buffer that took
            // over its memory.
            keptBytes_ -= bytes.capacity();
        }
    }
    bytes.clear();
    bytes.reserve(size);
    return bytes;
}

void PictureBufferPool::give(std::vector<std::uint8_t> bytes) {
    if (bytes.capacity() == 0 || bytes.capacity() > capacityBytes_) return;
    std::vector<std::vector<std::uint8_t>> dropped; // freed outside the lock
    const std::lock_guard lock(mutex_);
    keptBytes_ += bytes.capacity();
    kept_.push_back(std::move(bytes));
    auto end = kept_.begin();
    // The new buffer fits the limit by itself, so this stops at the latest when only that one is
    // left.
    while (keptBytes_ > capacityBytes_) {
        keptBytes_ -= end->capacity();
        dropped.push_back(std::move(*end));
        ++end;
    }
    kept_.erase(kept_.begin(), end);
}

void PictureBufferPool::clear() {
    std::vector<std::vector<std::uint8_t>> dropped; // freed outside the lock
    const std::lock_guard lock(mutex_);
    dropped.swap(kept_);
    keptBytes_ = 0;
}

std::size_t PictureBufferPool::keptBytes() const {
    const std::lock_guard lock(mutex_);
    return keptBytes_;
}

} // namespace veradon
