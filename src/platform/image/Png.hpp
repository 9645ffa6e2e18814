#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/image/Bitmap.hpp"
#include "platform/image/PngError.hpp"

namespace veradon::image {

// Decodes a PNG of any kind into an 8-bit bitmap: gray and gray-with-alpha files give a gray
// bitmap, every other kind (palette, RGB, RGBA) an RGB bitmap. 16-bit samples are scaled to 8 bits
// and low bit depths expanded; transparency is composited over black, as a picture drawn into a
// fresh (all-zero) surface would show it. Throws PngError for anything that is not a readable PNG,
// including pictures wider or taller than Bitmap::kMaxDimension.
Bitmap decodePng(std::span<const std::uint8_t> data);
// The largest PNG file read: far above any frame or thumbnail the programs write.
inline constexpr std::uint64_t kMaximumPngFileSize = 256 * 1024 * 1024;
// Reads a PNG file: only a regular file (links followed) of at most kMaximumPngFileSize bytes, so a
// FIFO or a device in its place is never waited on or read. Throws PngError.
Bitmap readPngFile(const std::filesystem::path& path);

// Encodes a bitmap as an 8-bit, non-interlaced RGB or gray PNG. Throws PngError for an empty
// bitmap or when the file cannot be written.
std::vector<std::uint8_t> encodePng(const Bitmap& bitmap);
void writePngFile(const std::filesystem::path& path, const Bitmap& bitmap);

} // namespace veradon::image
