#include "platform/image/Luma.hpp"

#include <cstddef>

namespace veradon::image {

Bitmap grayscale(const Bitmap& bitmap) {
    if (bitmap.format() == PixelFormat::gray8) return bitmap;
    Bitmap gray(bitmap.width(), bitmap.height(), PixelFormat::gray8);
    const std::uint8_t* rgb = bitmap.data();
    std::uint8_t* out = gray.data();
    const std::size_t pixels = gray.bytes().size();
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3) out[i] = luma(rgb[0], rgb[1], rgb[2]);
    return gray;
}

} // namespace veradon::image
