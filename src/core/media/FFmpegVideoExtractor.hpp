#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/media/FFmpegToolchain.hpp"
#include "core/media/ImageHasher.hpp"
#include "core/process/ProcessRunning.hpp"
#include "core/media/VideoContentExtracting.hpp"
#include "platform/image/Bitmap.hpp"

namespace veradon {

struct FFprobeOutput;

// The media back end over the FFmpeg programs: ffprobe for metadata, ffmpeg for frames. Its
// fingerprints line up with the in-process extractor's: the same schedule, batches, reuse rule,
// picture pipeline (the PNG frames ffmpeg writes go through the same bitmap, area-average and hash
// code) and algorithm version; only the decoding differs.
//
// Threading: no mutable state; any number of calls may run at once. Each batch uses a work folder
// of its own.
class FFmpegVideoExtractor final : public VideoContentExtracting {
public:
    // One frame read back from a batch run.
    struct DecodedImage {
        double position = 0; // the requested relative position
        double time = 0;     // position × duration on the video's own timeline, not the decoded frame's own time
        Bitmap image;
    };

    FFmpegVideoExtractor(FFmpegToolchain toolchain, std::shared_ptr<const ProcessRunning> runner);

    std::string decoderName() const override { return "ffmpeg"; }
    VideoMetadata metadata(const FileURL& url) override;
    VisualFingerprint fingerprint(const FileURL& url, VisualFingerprintMode mode,
                                  const std::optional<VisualFingerprint>& reusing) override;
    Bitmap thumbnail(const FileURL& url, double seconds, Size maximumSize) override;

    // One frame through ffmpeg's standard output.
    Bitmap cgImage(const FileURL& url, double seconds, Size maximumSize) const;
    // The frames of one batch, through PNG files in a fresh work folder that is removed afterwards.
    // `duration` is the span of the video's own timeline the positions are fractions of; that
    // timeline starts `videoStart` seconds after the file's first timestamp.
    std::vector<DecodedImage> batchCGImages(const FileURL& url, const std::vector<double>& positions, double duration,
                                            Size maximumSize, bool useVideoToolbox, double videoStart = 0) const;

    // The argument lists, in their exact order. With `useVideoToolbox` every input is decoded with
    // "-hwaccel auto" (ffmpeg's own choice of hardware decoder, software where none works).
    static std::vector<std::string> batchArguments(const FileURL& url, const std::vector<double>& positions,
                                                   double duration, Size maximumSize, bool useVideoToolbox,
                                                   const std::vector<std::string>& outputPaths,
                                                   double videoStart = 0);
    static std::vector<std::string> singleFrameArguments(const FileURL& url, double seconds, Size maximumSize);
    static std::vector<std::string> probeArguments(const FileURL& url);
    // ffprobe's listing of the first video stream and the times of its packets from the last
    // keyframe to the end of the file.
    static std::vector<std::string> lastPacketsArguments(const FileURL& url);
    // ffmpeg's decoding of the stretches SoundCheck names in the first audio stream of a track
    // `trackLength` seconds long, one after another, as 32-bit float samples on its standard output.
    static std::vector<std::string> soundArguments(const FileURL& url, double trackLength);
    // The options and "-i" that open `url` as a local file through an allowed demuxer only.
    static std::vector<std::string> inputArguments(const FileURL& url);
    // scale=w='min(iw,W)':h='min(ih,H)':force_original_aspect_ratio=decrease
    static std::string scaleFilter(Size maximumSize);
    // Seconds with three decimals and a point, whatever the C locale; negative values give "0.000".
    static std::string timestamp(double seconds);

    const FFmpegToolchain toolchain;

private:
    // The video's own length, as the in-process reader measures it (VideoFile::videoLength): the
    // probed container's length less the video's start, unless the video starts after the
    // container and its last packets, probed once more, end more than half a frame away. Throws
    // the ProcessRunnerError of that listing when it ran out of time.
    double videoLength(const FileURL& url, const FFprobeOutput& document) const;
    // Whether the first audio stream holds sound (VideoFile::soundAboveSilence's rule), decoded by
    // ffmpeg (soundArguments) over the length the stream states, else the file's. True when ffmpeg
    // fails or gives no sample: nothing shows the stream silent. Throws the ProcessRunnerError of
    // a run that ran out of time.
    bool soundAboveSilence(const FileURL& url, const FFprobeOutput& document) const;

    std::shared_ptr<const ProcessRunning> runner_;
    ImageHasher imageHasher_;
};

} // namespace veradon
