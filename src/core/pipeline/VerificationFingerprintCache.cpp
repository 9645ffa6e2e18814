#include "core/pipeline/VerificationFingerprintCache.hpp"

#include <algorithm>

namespace veradon {

void VerificationFingerprintCache::touch(const std::string& key) {
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    order_.push_back(key);
}

std::optional<VisualFingerprint> VerificationFingerprintCache::value(const std::string& key) {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    touch(key);
    return found->second;
}

void VerificationFingerprintCache::insert(VisualFingerprint fingerprint, const std::string& key) {
    values_.insert_or_assign(key, std::move(fingerprint));
    touch(key);
    while (order_.size() > capacity_) {
        values_.erase(order_.front());
        order_.pop_front();
    }
}

} // namespace veradon
