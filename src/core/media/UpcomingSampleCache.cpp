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

UpcomingSampleCache::UpcomingSampleCache(std::size_t capacityBytes) : capacityBytes_(capacityBytes) {}

void UpcomingSampleCache::put(Entry entry) {
    const std::size_t size = entry.bytes();
    std::lock_guard lock(mutex_);
    if (const auto it = byPath_.find(entry.file.path); it != byPath_.end()) {
        bytes_ -= it->second->bytes();
        entries_.erase(it->second);
        byPath_.erase(it);
    }
    if (size > capacityBytes_) return;
    entries_.push_front(std::move(entry));
    byPath_[entries_.front().file.path] = entries_.begin();
    bytes_ += size;
    while (bytes_ > capacityBytes_) {
        bytes_ -= entries_.back().bytes();
        byPath_.erase(entries_.back().file.path);
        entries_.pop_back();
    }
}

std::optional<UpcomingSampleCache::Entry> UpcomingSampleCache::take(const FileKey& file) {
    std::lock_guard lock(mutex_);
    const auto it = byPath_.find(file.path);
    if (it == byPath_.end()) return std::nullopt;
    Entry entry = std::move(*it->second);
    bytes_ -= entry.bytes();
    entries_.erase(it->second);
    byPath_.erase(it);
    // A file changed since its samples were decoded gives no answer, and its entry goes.
    if (!(entry.file == file)) return std::nullopt;
    return entry;
}

std::size_t UpcomingSampleCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace veradon
