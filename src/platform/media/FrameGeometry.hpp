#pragma once

#include <cstdint>
#include <utility>

#include "platform/image/Bitmap.hpp"

namespace veradon::media {

// The clockwise turn (0, 90, 180 or 270 degrees) that shows frames of a stream upright, from its
// display matrix (nine 16.16 values; nullptr for none). Angles more than a degree away from a
// quarter turn, and matrices that are not finite, count as 0.
int uprightRotation(const int* displayMatrix);

// The displayed size of a stored frame of `width` × `height` under the display matrix: each side the
// absolute value of the transformed size, rounded half away from zero. Without a matrix the stored
// size.
std::pair<std::int64_t, std::int64_t> displayedSize(int width, int height, const int* displayMatrix);

// The size a picture of `width` × `height` is scaled to so that it fits `maxWidth` × `maxHeight`
// keeping its aspect and never growing, the way ffmpeg's
// scale=w='min(iw,W)':h='min(ih,H)':force_original_aspect_ratio=decrease computes it. Each side is at
// least 1.
std::pair<int, int> fittedSize(int width, int height, int maxWidth, int maxHeight);

// The bitmap turned clockwise by 0, 90, 180 or 270 degrees; at 0 the bitmap itself, its bytes
// neither copied nor moved to new memory.
Bitmap rotatedClockwise(Bitmap bitmap, int degrees);

} // namespace veradon::media
