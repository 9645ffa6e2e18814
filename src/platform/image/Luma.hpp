#pragma once

#include <cstdint>

#include "platform/image/Bitmap.hpp"

namespace veradon::image {

// BT.601 luma of one pixel in integers, rounded half up: (299·R + 587·G + 114·B + 500) / 1000.
constexpr std::uint8_t luma(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint8_t>((299u * red + 587u * green + 114u * blue + 500u) / 1000u);
}

// The gray picture of a bitmap, one luma byte per source pixel; a gray bitmap is returned as is.
Bitmap grayscale(const Bitmap& bitmap);

} // namespace veradon::image
