#include "core/model/fingerprint/GrayBytes.hpp"

#include <atomic>
#include <string_view>

namespace veradon {

GrayBytes::Bytes& GrayBytes::ownBytes() {
    if (bytes_.use_count() == 1) {
        // The count is read relaxed: the fence orders this value's writes after every read that a
        // copy released on another thread made before it let go of the bytes.
        std::atomic_thread_fence(std::memory_order_acquire);
    } else if (bytes_) {
        bytes_ = std::make_shared<Bytes>(*bytes_);
    }
    return *bytes_;
}

} // namespace veradon

std::size_t std::hash<veradon::GrayBytes>::operator()(const veradon::GrayBytes& bytes) const noexcept {
    if (!bytes) return 0x2545f491U;
    const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return std::hash<std::string_view>{}(view) ^ 0x5bd1e995U;
}
