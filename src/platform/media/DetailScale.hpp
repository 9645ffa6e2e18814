#pragma once

#include <optional>

#include "platform/image/Bitmap.hpp"
#include "platform/image/PixelRect.hpp"

namespace veradon::media {

// The share of its own width and height at which a gray picture still shows what it shows inside
// `inside`: the largest of 0.9, 0.8, 0.75, 2/3, 0.6, 0.5, 0.45, 0.4 and 1/3 down to which scaling
// the frame down and back up (Lanczos, both ways) loses next to nothing (within coding noise, and
// little beside what it loses further down) while scaling it further down loses steeply — the mark
// of a picture enlarged from one of about that size, whose finer detail was never there. A picture
// that shows no such scale is scaled across alone the same way: one stretched across alone (a frame
// of wide pixels shown with square ones) gives the square root of the share of its width its detail
// fills, as many pixels as that share of both would hold. 1 for a picture whose detail fills its
// size; none for one too plain to tell (even scaled to a quarter it loses almost nothing) or too
// small. Deterministic: the same picture gives the same answer on every machine. Throws
// std::invalid_argument for a picture that is not gray or a rectangle outside it.
std::optional<double> detailScale(const Bitmap& gray, const PixelRect& inside);

} // namespace veradon::media
