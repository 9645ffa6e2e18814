#pragma once

#include <vector>

#include "core/model/fingerprint/BarCrop.hpp"
#include "platform/image/Bitmap.hpp"

namespace veradon {

// Tells a video's black bars from the 64 × 64 gray probes of its sampled frames
// (`ImageHasher::barProbe`), judged over the frames together, so that every frame of the video is cut
// alike and a graded copy is cut as its original is.
//
// A line of probe cells at an edge (a row at the top or bottom, a column at the left or right) is
// bar in a frame when it is flat (its cells lie within a few levels of one another) and no brighter
// than a little above the darkest cell of the picture it borders in that frame: black bars and black
// lifted by a grade (washed out, a vintage curve, a full-range tag) alike, while a bright band (a
// title strip, a window's toolbar over a pale page) is picture. The line is bar in the video when it
// is bar, at one steady level, in every frame but one in ten at most. Lines are peeled from the four
// edges in turn, so that a copy's own bars around the original's lifted ones come off first. Lines
// over which a caption or a logo lies are peeled with the bar beyond them: up to 12 lines that are no
// bar but show the bar's level beside the overlay in those frames, followed by a bar line. A dark
// edge of one shot that another shot lights is picture. As for single frames, the cut is made only
// when more than half of each direction remains and at least one direction loses more than 2 %.
//
// Deterministic and cheap: integer arithmetic over the probes only. Thread-safe: it holds no state.
class VideoBars {
public:
    // A line's cells lie within this many levels of one another.
    static constexpr int kFlatSpread = 12;
    // A line is no brighter than the darkest cell of the picture inside it plus this.
    static constexpr int kDarkMargin = 8;
    // A line's level moves by at most this many levels across the frames that show it as bar.
    static constexpr int kSteadySpread = 6;
    // At most this many lines of a caption or a logo over a bar are peeled with it.
    static constexpr int kMostOverlayLines = 12;

    // The cells to keep; the whole grid when no bars are told. Probes that are not 64 × 64 gray
    // pictures are left out.
    static BarCrop judged(const std::vector<Bitmap>& probes);
};

} // namespace veradon
