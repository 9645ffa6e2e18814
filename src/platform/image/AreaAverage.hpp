#pragma once

#include "platform/image/Bitmap.hpp"

namespace veradon::image {

// The one resampler of the picture pipeline: an exact area average. The target grid is laid over
// the source (stretched when the aspect ratios differ) and each target pixel is the mean of the
// source pixels it covers, each weighted by the area it shares with the target pixel. Weights and
// sums are integers and the mean is rounded half up, so the same input gives the same bytes on
// every machine. Works for any sizes, enlargements included; each channel is averaged on its own.
// Throws std::invalid_argument for an empty source or a target size outside 1...kMaxDimension.
Bitmap areaAverageResized(const Bitmap& source, int width, int height);

} // namespace veradon::image
