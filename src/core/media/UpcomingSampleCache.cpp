/*
 * Holds decoded sample outcomes per file path until they are taken, replaced, cleared or too old,
 * within a byte budget. A list, newest first, owns the entries, and a map leads from path to list
 * position; the two and the byte total change together under the mutex. A full cache refuses new
 * entries instead of pushing out ones still fresh.
 */
#include "core/media/UpcomingSampleCache.hpp"

#include <iterator>

namespace veradon {

namespace {

// A map node holds the key, the outcome and three pointers besides.
constexpr std::size_t kOutcomeNodeBytes =
    sizeof(double) + sizeof(UpcomingSampleCache::Outcome) + 4 * sizeof(void*);

} // namespace

// Counts the pictures' capacity rather than their size, as that is the memory held.
std::size_t UpcomingSampleCache::Entry::bytes() const {
    std::size_t total = sizeof(Entry) + file.path.size();
    for (const auto& [time, outcome] : outcomes) {
        total += kOutcomeNodeBytes;
        if (outcome.hash) total += outcome.hash->grayBytes.capacity() + outcome.hash->colourBytes.capacity();
    }
    return total;
}

// The same sum worked out ahead, from a number of outcomes and the picture bytes expected for
// each.
std::size_t UpcomingSampleCache::Entry::bytesOf(const FileKey& file, std::size_t decodedCount, std::size_t pictureBytes) {
    return sizeof(Entry) + file.path.size() + decodedCount * (kOutcomeNodeBytes + pictureBytes);
}

UpcomingSampleCache::UpcomingSampleCache(std::size_t capacityBytes, std::chrono::steady_clock::duration maximumAge,
                                         Clock clock)
    : capacityBytes_(capacityBytes), maximumAge_(maximumAge), clock_(std::move(clock)) {}

bool UpcomingSampleCache::put(Entry entry) {
    const std::size_t size = entry.bytes();
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    // The path's earlier entry goes first, which frees its bytes for the new one; it is gone even
    // if the new one is then refused.
    if (const auto it = byPath_.find(entry.file.path); it != byPath_.end()) erase(it->second);
    // The total never exceeds the capacity, so this subtraction cannot wrap, whereas adding size
    // to the total could.
    if (size > capacityBytes_ - bytes_) return false;
    entries_.push_front(Kept{std::move(entry), size, now});
    byPath_[entries_.front().entry.file.path] = entries_.begin();
    bytes_ += size;
    return true;
}

bool UpcomingSampleCache::hasRoomFor(std::size_t bytes) {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    // True for this moment only: another thread may use the room before put, which checks again.
    return bytes <= capacityBytes_ - bytes_;
}

std::optional<UpcomingSampleCache::Entry> UpcomingSampleCache::take(const FileKey& file) {
    const auto now = clock_();
    std::lock_guard lock(mutex_);
    dropExpired(now);
    const auto it = byPath_.find(file.path);
    if (it == byPath_.end()) return std::nullopt;
    Entry entry = erase(it->second);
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

// The caller holds the mutex. The path must leave the map before the entry is moved out, since the
// move may empty the string.
UpcomingSampleCache::Entry UpcomingSampleCache::erase(std::list<Kept>::iterator kept) {
    bytes_ -= kept->bytes;
    byPath_.erase(kept->entry.file.path);
    Entry entry = std::move(kept->entry);
    entries_.erase(kept);
    return entry;
}

void UpcomingSampleCache::dropExpired(std::chrono::steady_clock::time_point now) {
    // The newest come first, so the expired ones are at the end.
    while (!entries_.empty() && now - entries_.back().keptAt > maximumAge_) erase(std::prev(entries_.end()));
}

} // namespace veradon
