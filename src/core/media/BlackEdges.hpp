#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/media/ImageHasher.hpp"
#include "core/media/UpcomingSampleCache.hpp"
#include "core/model/fingerprint/FrameHash.hpp"

namespace veradon {

class VideoFile;
struct PictureEnds;

// The black pictures at either end of a video (a fade from or to black, black padded on), so that
// a copy's length can be judged on what it shows, together with the held pictures the decoder found.
// Black is the copy's own: the even dark picture it starts or ends on, whatever level a grade
// (a washed-out copy, a vintage curve, a full-range tag on limited-range pictures) lifted it to, and
// a picture is black at that end when it stands above that black by a small share of what a picture
// that shows something stands above it. So every copy of a fade reads black from the same point of
// the fade, however dark or bright the picture that fades and however its levels were graded.
// Found with few decodes: the first and the last picture are looked at, and only an end that is
// black is searched, halving the stretch between it and the nearest sample known to show something
// until the edge is known to a frame.
//
// Value code over the file it is handed; deterministic: the same file gives the same answer.
class BlackEdges {
public:
    // A picture's shade: the mean and variance (0 to 255) of its 32 × 32 gray picture, shown at
    // `time` on the video's own timeline.
    struct Shade {
        double time = 0;
        float lumaMean = 0;
        float lumaVariance = 0;
    };

    // Whether a picture of shade `picture` can be a video's own black: no brighter on average than
    // a fifth of full scale, as black lifted by a grade is, and nearly even (a standard deviation of
    // at most 4 levels), as black padding and the last pictures of a fade are, after compression.
    static bool isOwnBlack(const Shade& picture);
    // Whether a picture of shade `picture` is black beside `ownBlack` (a shade `isOwnBlack` holds),
    // where `shown` shows something: nearly even, and brighter on average than `ownBlack` by no more
    // than a fiftieth of what `shown` stands above it, or than half a level.
    static bool isBlackAs(const Shade& picture, const Shade& ownBlack, const Shade& shown);

    // The shades of the samples already decoded: the frames of `frameMap` and the decoded answers
    // among `outcomes`. Ascending in time.
    static std::vector<Shade> shades(const std::map<std::int64_t, FrameHash>& frameMap,
                                     const std::map<double, UpcomingSampleCache::Outcome>& outcomes);

    // What `content` finds, in seconds on the video's own timeline.
    struct Content {
        double length = 0; // from the first picture that moves and is not black to the end of the last one
        double end = 0;    // where that last picture ends
        bool heldEnd = false; // the content ends where the last picture comes to rest, not at black pictures
        double start = 0;      // where the first picture that moves and is not black comes on screen
        bool heldStart = false; // the content begins where the first picture starts to move, not after black pictures
    };

    // The content of `file` among the pictures `ends` places (`VideoFile::pictureEnds`): pictures
    // merely held at either end are left out as `ends` says, black ones as found here. An end that
    // is not black costs one picture (the last one is answered at once once the end is known); a
    // black one is searched between it and the nearest of `samples` (`shades`) that clearly shows
    // something beside it (2 levels brighter on average, or uneven). The span of `ends` when there
    // is nothing to tell.
    // Throws MediaError as VideoFile::frameAt.
    static Content content(VideoFile& file, const PictureEnds& ends, const std::vector<Shade>& samples, const ImageHasher& hasher);
};

} // namespace veradon
