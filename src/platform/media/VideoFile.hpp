#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/image/Bitmap.hpp"
#include "platform/media/LumaGrid.hpp"

namespace veradon {

class PictureBufferPool;

// How a video file is opened and decoded.
struct VideoFileOptions {
    // Stopping it interrupts I/O and decoding; the operation then throws MediaError::cancelled.
    std::stop_token stopToken;
    // Budget of opening the file and of each frame request; past it, MediaError::timedOut.
    std::chrono::milliseconds timeout{60000};
    // The moment all work on the file must be done by, whatever the per-request budget leaves;
    // past it, MediaError::timedOut. None when absent.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Decoder threads for this file; 0 is one. More threads decode faster, but which pictures of a
    // damaged file they find broken depends on their timing: the scan keeps one per file (it decodes
    // several files at once) so that a damaged file gets one verdict at every reading.
    int decoderThreads = 0;
    // Pictures of more pixels than this are refused (MediaError::tooLarge), judged on the stream's
    // stated size before anything is decoded and on every decoded picture.
    std::int64_t maximumPixels = std::int64_t{8192} * 8192;
    // Never seek: decode every frame from the start of the file. The reference against which
    // seeking is checked, and the way out for files whose seeks give broken pictures.
    bool sequentialOnly = false;
    // Where the bytes of the pictures frameAt returns are taken from, when given: a caller that gives
    // them back once done has its next pictures made in warm memory.
    std::shared_ptr<PictureBufferPool> picturePool;
};

// The facts of the first video stream that is not attached cover art.
struct VideoStreamInfo {
    double duration = 0;          // seconds; 0 when unknown, never negative or NaN
    // Seconds from the file's first timestamp to the start of the video's own timeline: its first
    // picture (audio pre-roll, a video that starts after the container's other streams), or a frame
    // before its second one when empty frame slots follow the first in an AVI; never negative. An AVI
    // whose decoder hands its pictures out late counts from its first slot: its slots are its pictures.
    double videoStart = 0;
    int codedWidth = 0;           // the stored frame
    int codedHeight = 0;
    std::int64_t width = 0;       // displayed, after the display matrix
    std::int64_t height = 0;
    int rotation = 0;             // clockwise degrees (0, 90, 180, 270) that show frames upright
    double frameRate = 0;         // average (else real base) frame rate; 0 when undefined
    std::optional<double> bitRate; // bits per second: the stream's, else the container's; absent when neither is known
    std::string codecName;        // libav's codec name: "h264", "hevc", "vp9", ...
    // The file holds an audio stream that libav has a decoder for; whether it holds sound is
    // VideoFile::soundAboveSilence's to say.
    bool hasAudioStream = false;
    // The subtitle streams the file holds, whether or not libav can decode them.
    int subtitleStreams = 0;
};

// One decoded picture: the time it is shown at and its upright, scaled RGB pixels.
struct VideoFrame {
    double time = 0; // seconds from the video stream's first picture
    Bitmap image;    // rgb24, full range
    // The decoder flagged the picture as corrupt or met decode errors on the way to it (possible
    // only when no clean picture could be had there).
    bool damaged = false;
    // Not damaged itself, but decoded after a damaged picture since the last keyframe: it may be
    // built on that one, and then what it shows depends on what the decoder met before (what it
    // skipped, where it started). A decoder started afresh for it gives the one picture of every reading.
    bool afterDamage = false;
    // The data ended before the requested time: the picture is the last one of the stream, and it
    // left the screen before the requested window.
    bool pastEnd = false;
    // Past the end although the video stream states pictures at the requested time: the file's data
    // stops short of its stated length (a cut or incomplete copy), rather than the video ending
    // before the file's other streams.
    bool cutShort = false;

    // A picture of the file's own at the requested time: neither damaged nor past the end.
    bool isIntact() const { return !damaged && !pastEnd; }
};

// Where a file's pictures begin and end, as decoded: the end of its data, and the pictures merely
// held on screen at either end (one picture shown again and again, unchanged but for the noise of
// its coding). Seconds on the video's own timeline.
struct PictureEnds {
    // When the last picture the data holds leaves the screen.
    double end = 0;
    // When the first of the last pictures that look like the very last one leaves the screen: where
    // the moving pictures end. `end` when the last picture is not held (or held longer than looked at).
    double movingEnd = 0;
    // When the last of the first pictures that look like the very first one comes on screen: where
    // the moving pictures begin. 0 when the first picture is not held (or held longer than looked at).
    double movingStart = 0;
    // For each of LumaGrid::kSettleLevels: when the last picture that differs from the very last one
    // by more than that many levels leaves the screen, as `movingEnd` at a looser likeness; the
    // start of the stretch decoded when no picture there does. A copy's coding noise settles at
    // some level, motion at none of them.
    std::array<double, LumaGrid::kSettleLevels.size()> settledFrom{};
    // The very last picture; none when its luma could not be read.
    std::optional<LumaGrid> lastPicture = std::nullopt;
    // For each of LumaGrid::kSettleLevels: when the first picture that differs from the very first
    // one by more than that many levels comes on screen, as `movingStart` at a looser likeness; the
    // end of the stretch decoded when no picture there does.
    std::array<double, LumaGrid::kSettleLevels.size()> settledUntil{};
    // The very first picture; none when the luma of the first pictures could not be read.
    std::optional<LumaGrid> firstPicture = std::nullopt;
};

// Counters of the decoding work of one file.
struct VideoDecodeStatistics {
    std::int64_t framesDecoded = 0;
    std::int64_t seeks = 0;
    // Seeks repeated because the frame found after a seek was broken (flagged corrupt, after a
    // decode error, or a leading picture of an open GOP).
    std::int64_t seekRetries = 0;
    // Requests answered by decoding from the start of the file after the retries gave no clean frame.
    std::int64_t decodesFromStart = 0;
};

// An open video file: libav demuxer and (on first use) decoder of its first video stream.
// Frames come out upright, scaled with swscale's bicubic filter to fit a box without enlarging, as
// full-range RGB. Requests for ascending times share the decoder: no seek happens while the next
// time lies ahead in the group of pictures being decoded. A seek never yields a broken picture: a
// frame that is not clean makes it seek to an earlier keyframe and, at last, decode from the start.
//
// Threading: an instance belongs to one thread at a time; different instances are independent.
class VideoFile {
public:
    // Opens the file as a local file through an allowed demuxer (MediaInputPolicy) and reads its
    // stream facts. Throws MediaError (unavailable for a file that cannot be opened at all; notAVideo
    // for an empty file, an unknown or refused format or invalid data; openFailed for streams libav
    // cannot read; noVideoStream, cancelled, timedOut).
    explicit VideoFile(const std::string& path, VideoFileOptions options = {});
    ~VideoFile();
    VideoFile(VideoFile&&) noexcept;
    VideoFile& operator=(VideoFile&&) noexcept;
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    const VideoStreamInfo& info() const;

    // Seconds from the video's first picture to the end of its last one: the container's length
    // less `videoStart`, unless the video starts after the container (`videoStart` of 1 ms or more)
    // and the timestamps of its last packets put the end of its last picture more than half a frame
    // away (a WMV whose container counts its pre-roll twice): then that end, within the bounds of
    // lengthToTheLastPicture. An MPEG program or transport stream, whose length libav works out from
    // some of its last packets' times, is as long as all of its last packets show, when that is up
    // to half a second longer. Found on first use by
    // reading the packets from the last keyframe on (nothing is decoded); `info().duration` when
    // nothing is known.
    // Throws MediaError: cancelled, timedOut.
    double videoLength();
    // Seconds from the video's first picture to the end of its last one that the file holds:
    // videoLength, shortened to the video stream's own stated end (a longer sound track counts
    // not; an MPEG stream's end as its last packets show it, as for videoLength), and to the end of the last picture whose data the file holds whole when the stream's
    // index lists pictures beyond the end of the file (a stopped download, a truncated copy).
    // Nothing is decoded; only the index and the stated lengths are read, so a copy cut short without
    // an index (Matroska loses its cues with its tail) is not told: pictureEnds decodes to find out.
    // Throws MediaError: cancelled, timedOut (as videoLength).
    double pictureLength();
    // Where the pictures begin and end, found on first use by decoding: the last stretch of the data
    // from the keyframe before videoLength's end (or before the end of the data, when that lies
    // earlier) to the end of the data, whatever the container or its index state, and the first
    // pictures while they look like the first one (at the looser of LumaGrid::kSettleLevels, while
    // they lie within the loosest of them). A held last picture is looked for up to 8 s back, a held
    // first one (and the looser levels) up to the first 4 % of the video (at least 2 s). Every read is bounded (1,500 pictures
    // per end). nullopt when no picture could be decoded at the end or the bound was met. Later
    // requests past the end are answered from the last picture found.
    // Throws MediaError: noDecoder, decodeFailed, tooLarge, cancelled, timedOut.
    std::optional<PictureEnds> pictureEnds();
    // The rule of videoLength for both readers: `containerLength`, unless the end of the last
    // picture (on the video's own timeline) lies more than half a frame at `frameRate` away, but no
    // further than the container may have counted before the picture once more (`videoStart` and
    // half a frame): a file cut short, whose data ends well before its stated length, keeps that
    // length, so its samples after the end still show it incomplete.
    static double lengthToTheLastPicture(double containerLength, std::optional<double> lastPictureEnd,
                                         double frameRate, double videoStart);

    // The frame for `seconds` on the video stream's own timeline (time 0 at its start, `videoStart`,
    // whatever the container's start or its other streams): the first frame at or after `seconds - toleranceBefore` when it is
    // shown no later than `seconds + toleranceAfter`; otherwise the frame on screen at `seconds`
    // (the last one before it), or the nearest later one. Scaled to fit maxWidth × maxHeight. After
    // the end of the data that is the stream's last picture, marked past the end: found from the
    // last keyframe whose data the file holds when a seek lands beyond the data, and answered
    // without decoding again once the end is known. nullopt when the stream gives no frame there
    // (undecodable data).
    // Throws MediaError: noDecoder, decodeFailed (decoder could not be opened), tooLarge (checked on
    // the stream's stated size before anything is decoded), cancelled, timedOut.
    std::optional<VideoFrame> frameAt(double seconds, double toleranceBefore, double toleranceAfter, int maxWidth,
                                      int maxHeight);

    // Forgets what the requests so far decoded, the end of the data they met included: the next
    // request seeks and decodes as the first request of the file just opened does.
    void startAfresh();

    // Whether an audio stream of the file holds sound: a decoded sample above silence in the
    // stretches SoundCheck names (over the length the stream states, else the file's), decoded in
    // every audio stream libav has a decoder for. False without such a stream and for tracks of
    // digital silence or mere dither; true when a stream's decoder cannot be opened or gives no
    // sample at all (nothing shows that it is silent). Found on first use; the next frame request
    // seeks.
    // Throws MediaError: cancelled, timedOut.
    bool soundAboveSilence();
    // How many of its audio streams hold sound, each judged as `soundAboveSilence` judges the file:
    // a track of another language or a commentary counts, a silent track does not.
    // Throws MediaError: cancelled, timedOut.
    int soundTracks();

    // The time, on the video's own timeline, of the last keyframe the stream's index lists at or
    // before `seconds`: where decoding toward `seconds` starts after a seek (in an MPEG program or
    // transport stream, whose seeks land on any packet, it starts further back). nullopt when the
    // index lists none there (no index, or `seconds` lies before its first keyframe).
    std::optional<double> keyframeBefore(double seconds) const;

    const VideoDecodeStatistics& statistics() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace veradon
