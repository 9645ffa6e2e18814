#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon {

// The verification fingerprints that one verification run keeps in memory: at most `capacity`,
// the least recently used one leaving first. A plain value owned by one run.
class VerificationFingerprintCache {
public:
    explicit VerificationFingerprintCache(std::size_t capacity) : capacity_(capacity) {}

    // The fingerprint stored under `key`, marking it most recently used; a miss changes nothing.
    std::optional<VisualFingerprint> value(const std::string& key);
    // Stores (or replaces) the fingerprint under `key` as the most recently used, then evicts the
    // least recently used keys while more than `capacity` remain.
    void insert(VisualFingerprint fingerprint, const std::string& key);

    std::size_t size() const { return values_.size(); }
    // Keys, least recently used first.
    const std::deque<std::string>& order() const { return order_; }

private:
    void touch(const std::string& key);

    std::size_t capacity_;
    std::map<std::string, VisualFingerprint> values_;
    std::deque<std::string> order_;
};

} // namespace veradon
