#pragma once

#include "core/model/fingerprint/VisualFingerprint.hpp"

namespace veradon {

// Where two copies of one video lie against each other in time, read from the samples of their
// fingerprints. Copies cut at an end, or padded, show one span of pictures at one pace: a picture
// shown at `t` in one copy is shown at `t + offset` in the other, for one offset throughout. Where
// one copy holds the other, that offset lies between 0 (one starts where the other does) and the
// difference of their lengths (one ends where the other does); beyond that, each copy lacks
// pictures at one end that the other shows. Two copies cut 0.2 s at opposite ends of a slow zoom
// have one length and look alike sample for sample, and only this tells that neither holds all.
//
// Samples sit at fixed fractions of each copy's length, so the samples of two copies lie at many
// distances in time from each other where their lengths are short: every pair of samples whose
// times lie about one offset apart shows how alike the pictures are at that offset. Where samples lie
// a second or more apart (a long video), each sample's offset is read between the other copy's
// samples around its position instead: over a short time, the distance between the pictures of a
// steadily changing scene grows with the time from where they are most alike. Where the pictures
// hardly change (a still scene) or repeat, nothing is known.
class SpanOffset {
public:
    // Whether the samples of `left` and `right` (fingerprints on the videos' own timelines, with
    // gray pictures; one may be brought to the other's tone) show their pictures plainly more alike
    // at an offset beyond those at which one copy holds the other, by more than `margin` seconds
    // either way, than at any offset within. `frame` is the time of a frame of the slower video.
    static bool endsApart(const VisualFingerprint& left, const VisualFingerprint& right, double frame, double margin);
};

} // namespace veradon
