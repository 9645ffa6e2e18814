#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/model/fingerprint/ColourPictures.hpp"
#include "core/model/fingerprint/GrayBytes.hpp"

namespace veradon {

// The bytes of a frame's colour picture, or none: held as GrayBytes are (shared, immutable, copied
// on write), or as one picture of a stored set made on first use (ColourPictures), so that reading
// a stored fingerprint costs nothing for its colours until a comparison reads them. Reading goes
// through the const `*` and `->`, which make a stored picture (one that cannot be made reads as
// empty); writing through the non-const ones first takes the picture as its own. Compared by
// content; stored pictures of sets made from equal bytes (one record read twice) compare without
// making either.
class ColourBytes {
public:
    using Bytes = GrayBytes::Bytes;

    ColourBytes() = default;
    ColourBytes(std::nullopt_t) {}
    ColourBytes(Bytes bytes) : own_(std::move(bytes)) {}
    ColourBytes(std::optional<Bytes> bytes) : own_(std::move(bytes)) {}
    ColourBytes(GrayBytes bytes) : own_(std::move(bytes)) {}
    // Picture `index` of a stored set.
    ColourBytes(std::shared_ptr<const ColourPictures> pictures, std::size_t index)
        : stored_(std::move(pictures)), index_(index) {}

    bool has_value() const { return own_.has_value() || stored_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    void reset() {
        own_.reset();
        stored_.reset();
    }
    // The number of bytes; 0 when there are none. Makes a stored picture.
    std::size_t size() const { return has_value() ? (**this).size() : 0; }

    // Undefined without a value, as for std::optional.
    const Bytes& operator*() const { return stored_ ? *stored_->at(index_) : *own_; }
    const Bytes* operator->() const { return &**this; }
    Bytes& operator*() { return ownBytes(); }
    Bytes* operator->() { return &ownBytes(); }

    // The stored set this picture belongs to and its place there; null for a picture of its own.
    const std::shared_ptr<const ColourPictures>& storedSet() const { return stored_; }
    std::size_t storedIndex() const { return index_; }
    // The memory this picture holds, without making it: a stored picture's share of its set.
    std::size_t heldBytes() const;

    friend bool operator==(const ColourBytes& left, const ColourBytes& right);
    friend bool operator==(const ColourBytes& left, const Bytes& right) { return left && *left == right; }
    friend bool operator==(const ColourBytes& left, std::nullopt_t) { return !left; }

private:
    Bytes& ownBytes();

    GrayBytes own_;
    std::shared_ptr<const ColourPictures> stored_; // set while the picture is a stored one
    std::size_t index_ = 0;
};

} // namespace veradon

template <>
struct std::hash<veradon::ColourBytes> {
    std::size_t operator()(const veradon::ColourBytes& bytes) const noexcept;
};
