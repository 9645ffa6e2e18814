#include "core/media/UpcomingSampleCache.hpp"

namespace veradon {

std::size_t UpcomingSampleCache::Entry::bytes() const {
    std::size_t total = sizeof(Entry) + file.path.size();
    for (const auto& [time, outcome] : outcomes) {
        // A map node holds the key, the outcome and three pointers besides.
        total += sizeof(time) + sizeof(outcome) + 4 * sizeof(void*);
        if (outcome.hash) total += outcome.hash->grayBytes.capacity();
    }
    return total;
}

UpcomingSampleCache::UpcomingSampleCache(std::size_t capacityBytes, std::chrono::steady_clock::duration maximumAge,
                                         Clock clock)
    : capacityBytes_(capacityBytes), maximumAge_(maximumAge), clock_(std::move(clock)) {}

void UpcomingSampleCache::put(Entry entry) {
    const std::size_t size = entry.bytes();
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    if (const auto it = byPath_.find(entry.file.path); it != byPath_.end()) {
        bytes_ -= it->second->bytes;
        entries_.erase(it->second);
        byPath_.erase(it);
    }
    if (size > capacityBytes_) return;
    entries_.push_front(Kept{std::move(entry), size, now});
    byPath_[entries_.front().entry.file.path] = entries_.begin();
    bytes_ += size;
    while (bytes_ > capacityBytes_) dropLast();
}

std::optional<UpcomingSampleCache::Entry> UpcomingSampleCache::take(const FileKey& file) {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    const auto it = byPath_.find(file.path);
    if (it == byPath_.end()) return std::nullopt;
    Entry entry = std::move(it->second->entry);
    bytes_ -= it->second->bytes;
    entries_.erase(it->second);
    byPath_.erase(it);
    // A file changed since its samples were decoded gives no answer, and its entry goes.
    if (!(entry.file == file)) return std::nullopt;
    return entry;
}

void UpcomingSampleCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    // A cleared map keeps its buckets; a fresh one has none.
    decltype(byPath_)().swap(byPath_);
    bytes_ = 0;
}

std::size_t UpcomingSampleCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t UpcomingSampleCache::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

void UpcomingSampleCache::dropExpired(std::chrono::steady_clock::time_point now) {
    // The newest come first, so the expired ones are at the end.
    while (!entries_.empty() && now - entries_.back().keptAt > maximumAge_) dropLast();
}

void UpcomingSampleCache::dropLast() {
    bytes_ -= entries_.back().bytes;
    byPath_.erase(entries_.back().entry.file.path);
    entries_.pop_back();
}

} // namespace veradon
