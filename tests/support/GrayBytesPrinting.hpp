#pragma once

#include <ostream>

#include "core/model/fingerprint/GrayBytes.hpp"

namespace veradon {

// Lets GoogleTest show a frame's gray bytes as their count and first bytes, or "none".
inline void PrintTo(const GrayBytes& bytes, std::ostream* out) {
    if (!bytes) {
        *out << "none";
        return;
    }
    *out << bytes.size() << " bytes {";
    for (std::size_t i = 0; i < bytes.size() && i < 32; ++i) *out << (i ? ", " : "") << int((*bytes)[i]);
    if (bytes.size() > 32) *out << ", ...";
    *out << "}";
}

} // namespace veradon
