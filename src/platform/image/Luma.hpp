#pragma once

#include <cstdint>

#include "platform/image/Bitmap.hpp"

namespace veradon::image {

// BT.601 luma of one pixel in integers, rounded half up: (299·R + 587·G + 114·B + 500) / 1000.
constexpr std::uint8_t luma(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint8_t>((299u * red + 587u * green + 114u * blue + 500u) / 1000u);
}

// BT.601 chroma of one pixel in integers, full range, rounded half up: the blue difference
// 128 + (−169·R − 331·G + 500·B) / 1000 and the red difference 128 + (500·R − 419·G − 81·B) / 1000.
// Each weight set sums to 0, so every gray pixel gives 128; pure blue and pure red (255.5) are
// held at 255.
constexpr std::uint8_t chromaBlue(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const int sum = 128'500 + 500 * int{blue} - 169 * int{red} - 331 * int{green};
    return static_cast<std::uint8_t>(sum >= 256'000 ? 255 : sum / 1000);
}
constexpr std::uint8_t chromaRed(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const int sum = 128'500 + 500 * int{red} - 419 * int{green} - 81 * int{blue};
    return static_cast<std::uint8_t>(sum >= 256'000 ? 255 : sum / 1000);
}

// The gray picture of a bitmap, one luma byte per source pixel; a gray bitmap is returned as is.
Bitmap grayscale(const Bitmap& bitmap);

} // namespace veradon::image
