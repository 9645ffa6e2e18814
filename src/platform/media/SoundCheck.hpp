#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace veradon {

// What counts as sound in an audio track, and where a track is listened to for it. A track has sound
// only where a decoded sample rises above silence: a track of digital silence, or of a few bits of
// dither, has none. Listening decodes a few short stretches spread over the track, so that a long
// file costs no more than a short one.
//
// Stateless; any thread.
class SoundCheck {
public:
    // A stretch of a track to decode: seconds from the track's start, and how long.
    struct Stretch {
        double start = 0;
        double length = 0;
    };

    static constexpr int kStretches = 8;
    static constexpr double kStretchLength = 1.0;
    // The peak (of full scale 1) at or below which a sample is silence: -60 dBFS, about 33 steps of
    // 16-bit audio. Dither moves a sample by a step or a few; the quietest sound worth keeping,
    // a room's hum, by far more.
    static constexpr double kSilentPeak = 0.001;

    // The stretches to decode of a track `length` seconds long: the whole track from its start when
    // it is no longer than the stretches together (or its length is unknown: as much from its start),
    // else kStretches stretches of kStretchLength, one in the middle of each equal slice of the track.
    static std::vector<Stretch> stretches(double length);

    static bool isAboveSilence(double peak) { return peak > kSilentPeak; }

    // The largest magnitude among 32-bit float samples in native byte order (any count of channels,
    // interleaved); NaN samples are passed over, a trailing partial sample ignored.
    static double peakOfFloatSamples(std::span<const std::byte> bytes);
};

} // namespace veradon
