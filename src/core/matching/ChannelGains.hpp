#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/model/fingerprint/FrameHash.hpp"

namespace veradon::frames {

// A change of white balance (a colour temperature, a tint): red, green and blue each multiplied by a
// gain of its own, the same over the whole picture and the whole video, clipped at full level. On a
// colourful picture luma then follows no one tone curve (blue things darken where red and yellow
// ones keep their level), but each of the three channels keeps its order, and gray stays gray
// relative to gray: what is neutral in one video is neutral, of one tint, in the other. The gains
// cannot turn one thing's colour into another's while the rest stays, nor swap or mix channels.
struct ChannelGains {
    std::array<double, 3> gains{1, 1, 1}; // red, green, blue
};

// The gains that take the colours of the right frames down to those of the left frames, fitted over
// the cells of the aligned pairs that carry gray and colour pictures (each cell's red, green and blue
// from its gray levels and chroma), above the caption band and inside the outermost cells, by least
// squares through black; twice more over the cells the gains before left within a few times their
// noise, so that a thing one video shows over the other does not bend them. Nothing where either
// side shows gray alone (a tint over gray is one tone curve and one shift of colour, and the gains
// would follow only what a decoder's clipping of the tint leaves along sharp edges), where the fit
// has too few cells, where a gain lies above one (the other way round, a copy's noise in a channel it
// took down would be multiplied, and what it clipped could not come back), where the gains are nearly
// one gain (a change of brightness, which a gray tone curve follows, or none), where they lie further
// apart than a white balance moves the channels, or where they leave more than a copy's noise at most
// cells or most of what one gain leaves of the difference (two videos of other colours). Lists of
// unequal length pair up to the shorter.
std::optional<ChannelGains> channelGains(const std::vector<const FrameHash*>& left, const std::vector<const FrameHash*>& right);

// Whether the frames show gray alone: at most one cell in 32 of those that carry gray and colour
// pictures, above the caption band and inside the outermost cells, lies a colour's worth from gray.
bool showsGrayAlone(const std::vector<const FrameHash*>& frames);

// A copy of `frame` whose gray and colour pictures show its colours through `gains`: each cell's red,
// green and blue (from the mean gray level of its pixels and its chroma), multiplied and clipped, give
// its new chroma, and its pixels' gray levels change by the factor its mean gray level does. The frame
// itself, shared, when it lacks either picture.
FrameHash withChannelGains(const FrameHash& frame, const ChannelGains& gains);

} // namespace veradon::frames
