#pragma once

#include <ostream>

#include "platform/image/Bitmap.hpp"

namespace veradon {

// Lets GoogleTest show a bitmap as its size, format and bytes.
inline void PrintTo(const Bitmap& bitmap, std::ostream* out) {
    *out << bitmap.width() << "x" << bitmap.height() << (bitmap.format() == PixelFormat::gray8 ? " gray {" : " rgb {");
    const auto& bytes = bitmap.bytes();
    for (std::size_t i = 0; i < bytes.size() && i < 64; ++i) *out << (i ? ", " : "") << int(bytes[i]);
    if (bytes.size() > 64) *out << ", ...";
    *out << "}";
}

} // namespace veradon
