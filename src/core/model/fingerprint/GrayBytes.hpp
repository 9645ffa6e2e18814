#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace veradon {

// The bytes of a frame's gray picture (or of its colour picture), or none: an optional byte vector
// whose bytes are shared, immutable, between copies, so that copying a frame (and every fingerprint,
// asset and table that holds frames) copies a pointer instead of a kilobyte. Reading goes through the const `*` and `->`;
// writing through the non-const ones first takes a copy of its own when another value shares the
// bytes, so a write never shows through another copy. Compared by content.
class GrayBytes {
public:
    using Bytes = std::vector<std::uint8_t>;

    GrayBytes() = default;
    GrayBytes(std::nullopt_t) {}
    GrayBytes(Bytes bytes) : bytes_(std::make_shared<Bytes>(std::move(bytes))) {}
    GrayBytes(std::optional<Bytes> bytes) {
        if (bytes) bytes_ = std::make_shared<Bytes>(std::move(*bytes));
    }

    bool has_value() const { return bytes_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    void reset() { bytes_.reset(); }
    // The number of bytes; 0 when there are none.
    std::size_t size() const { return bytes_ ? bytes_->size() : 0; }

    // Undefined without a value, as for std::optional.
    const Bytes& operator*() const { return *bytes_; }
    const Bytes* operator->() const { return bytes_.get(); }
    Bytes& operator*() { return ownBytes(); }
    Bytes* operator->() { return &ownBytes(); }

    // Whether both hold the very same bytes in memory (not only equal ones).
    bool sharesBytesWith(const GrayBytes& other) const { return bytes_ && bytes_ == other.bytes_; }

    friend bool operator==(const GrayBytes& left, const GrayBytes& right) {
        if (left.bytes_ == right.bytes_) return true;
        return left.bytes_ && right.bytes_ && *left.bytes_ == *right.bytes_;
    }
    friend bool operator==(const GrayBytes& left, const Bytes& right) { return left.bytes_ && *left.bytes_ == right; }
    friend bool operator==(const GrayBytes& left, std::nullopt_t) { return !left.bytes_; }

private:
    Bytes& ownBytes();

    std::shared_ptr<Bytes> bytes_; // never written while another value shares it
};

} // namespace veradon

template <>
struct std::hash<veradon::GrayBytes> {
    std::size_t operator()(const veradon::GrayBytes& bytes) const noexcept;
};
