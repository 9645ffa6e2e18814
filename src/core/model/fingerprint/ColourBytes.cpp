#include "core/model/fingerprint/ColourBytes.hpp"

#include <algorithm>
#include <string_view>

namespace veradon {

ColourBytes::Bytes& ColourBytes::ownBytes() {
    if (stored_) {
        own_ = stored_->at(index_);
        stored_.reset();
    }
    return *own_;
}

std::size_t ColourBytes::heldBytes() const {
    if (stored_) return stored_->heldBytes() / std::max<std::size_t>(stored_->count(), 1);
    return own_ ? own_->capacity() : 0;
}

bool operator==(const ColourBytes& left, const ColourBytes& right) {
    // Pictures at one place of sets made from equal bytes are equal; such sets are the same
    // record read twice (by each rescan), and comparing them makes neither.
    if (left.stored_ && right.stored_ && left.index_ == right.index_ && left.stored_->hasSourceOf(*right.stored_)) {
        return true;
    }
    if (!left.has_value() || !right.has_value()) return left.has_value() == right.has_value();
    return *left == *right;
}

} // namespace veradon

std::size_t std::hash<veradon::ColourBytes>::operator()(const veradon::ColourBytes& bytes) const noexcept {
    if (!bytes) return 0x6a09e667U;
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return std::hash<std::string_view>{}(view) ^ 0x3c6ef372U;
}
