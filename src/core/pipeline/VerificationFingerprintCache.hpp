#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon {

// The verification fingerprints that one verification run keeps in memory: at most `capacity` (2 at least),
// the least recently used one leaving first. A plain value owned by one run; a fingerprint it hands
// out is shared, so that one still in use lives on after the cache let it go.
class VerificationFingerprintCache {
public:
    explicit VerificationFingerprintCache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 2)) {}

    // The fingerprint stored under `key`, marking it most recently used; a miss changes nothing.
    std::optional<VisualFingerprint> value(const std::string& key);
    // As value(), without a copy; none on a miss.
    std::shared_ptr<const VisualFingerprint> find(const std::string& key);
    // Whether `key` is stored; the order stays as it is.
    bool contains(const std::string& key) const { return values_.contains(key); }
    // Stores (or replaces) the fingerprint under `key` as the most recently used, then evicts the
    // least recently used keys while more than `capacity` remain. The stored fingerprint.
    std::shared_ptr<const VisualFingerprint> insert(VisualFingerprint fingerprint, const std::string& key);

    std::size_t size() const { return values_.size(); }
    // Keys, least recently used first.
    const std::deque<std::string>& order() const { return order_; }

private:
    void touch(const std::string& key);

    std::size_t capacity_;
    std::map<std::string, std::shared_ptr<const VisualFingerprint>> values_;
    std::deque<std::string> order_;
};

} // namespace veradon
