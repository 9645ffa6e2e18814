#pragma once

#include <optional>
#include <span>

namespace veradon::media {

// The pictures a second a run of consecutive frames shows, told by which frames repeat the one
// before: `times` holds each frame's time (seconds, rising) and `changes` how far each frame lies
// from the one before it, in levels (a mean absolute difference over the picture or over the part of
// it that changes most; one fewer than the times). A frame repeats the one before where it changes by less than
// a quarter of what the frames that change most do (coding noise on a repeated picture), so a copy
// made at a higher frame rate by repeating each picture of its source shows its source's rate:
// the pictures that change, one for each change, over the time from the first change to the last.
// None where the run cannot tell: fewer than 9 frames, a picture that hardly changes at all (the
// frames that change most change by less than half a level), or one that stands still for a
// stretch (a still scene, not a cadence of repeats). Throws std::invalid_argument where the counts
// do not agree.
std::optional<double> pictureRate(std::span<const double> times, std::span<const double> changes);

// A video shown to hold fewer pictures a second than this share of its frame rate repeats its
// pictures; coding noise and where a run begins and ends move the count by less.
inline constexpr double kRepeatingShare = 1.0 / 1.1;

} // namespace veradon::media
