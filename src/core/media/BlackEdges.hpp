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
// a copy's length can be judged on what it shows, together with the held pictures the decoder found. Found with few decodes: the first and the last
// picture are looked at, and only an end that is black is searched, halving the stretch between it
// and the nearest sample known to show something until the edge is known to a frame.
//
// Value code over the file it is handed; deterministic: the same file gives the same answer.
class BlackEdges {
public:
    // Whether a picture whose 32 × 32 gray picture has this mean and variance (0 to 255) is black:
    // no brighter on average than a sixteenth of full scale and nearly even (a standard deviation of
    // at most 4 levels), as black padding and the last pictures of a fade are, after compression.
    static bool isBlack(float lumaMean, float lumaVariance);

    // The times, on the video's own timeline, of the samples known to show something that is not
    // black: the frames of `frameMap` and the decoded answers among `outcomes`. Ascending.
    static std::vector<double> contentTimes(const std::map<std::int64_t, FrameHash>& frameMap,
                                            const std::map<double, UpcomingSampleCache::Outcome>& outcomes);

    // What `content` finds, in seconds on the video's own timeline.
    struct Content {
        double length = 0; // from the first picture that moves and is not black to the end of the last one
        double end = 0;    // where that last picture ends
        bool heldEnd = false; // the content ends where the last picture comes to rest, not at black pictures
    };

    // The content of `file` among the pictures `ends` places (`VideoFile::pictureEnds`): pictures
    // merely held at either end are left out as `ends` says, black ones as found here. An end that
    // is not black costs one picture (the last one is answered at once once the end is known); a
    // black one is searched between it and the nearest of `contentTimes` (pictures known not to be
    // black). The span of `ends` when there is nothing to tell.
    // Throws MediaError as VideoFile::frameAt.
    static Content content(VideoFile& file, const PictureEnds& ends, const std::vector<double>& contentTimes,
                           const ImageHasher& hasher);
};

} // namespace veradon
