/*
 * Pairs a map, which owns the shared fingerprints, with a deque of the same keys in order of use;
 * a hit moves its key to the back, and an insert adds to both before evicting from both.
 */
#include "core/pipeline/VerificationFingerprintCache.hpp"

#include <algorithm>

namespace veradon {

void VerificationFingerprintCache::touch(const std::string& key) {
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    order_.push_back(key);
}

std::optional<VisualFingerprint> VerificationFingerprintCache::value(const std::string& key) {
    const auto found = find(key);
    return found ? std::optional<VisualFingerprint>(*found) : std::nullopt;
}

std::shared_ptr<const VisualFingerprint> VerificationFingerprintCache::find(const std::string& key) {
    const auto found = values_.find(key);
    if (found == values_.end()) return nullptr;
    touch(key);
    return found->second;
}

std::shared_ptr<const VisualFingerprint> VerificationFingerprintCache::insert(VisualFingerprint fingerprint,
                                                                              const std::string& key) {
    auto stored = std::make_shared<const VisualFingerprint>(std::move(fingerprint));
    values_.insert_or_assign(key, stored);
    touch(key);
    // With capacity 2 and order a, b, inserting c evicts a. The map entry goes first, because
    // front() refers to the string that pop_front() destroys.
    while (order_.size() > capacity_) {
        values_.erase(order_.front());
        order_.pop_front();
    }
    return stored;
}

} // namespace veradon
