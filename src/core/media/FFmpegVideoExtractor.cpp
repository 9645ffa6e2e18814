/*
 * Builds the argument lists for ffprobe and ffmpeg, runs them through the shared runner and turns
 * what they print or write into metadata, pictures and fingerprints. `metadata` and `fingerprint`
 * both start with one probe of the file, decoded by `FFprobeOutput`, and take the video's length
 * from `videoLength`, which may run ffprobe a second time. `fingerprint` then settles the sample
 * positions, leaves out those it can take from an earlier result, decodes the rest in batches
 * through `batchCGImages`, and hashes them once the black bars are known. Single pictures come
 * over standard output instead, through `cgImage`. Failures of the programs leave as exceptions
 * except where a method has a fallback of its own.
 */
#include "core/media/FFmpegVideoExtractor.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <span>
#include <sys/stat.h>
#include <system_error>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/model/video/VideoMetadata.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "core/media/FFprobeOutput.hpp"
#include "core/process/ProcessRunnerError.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/media/VideoBars.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "platform/base/Elapsed.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/base/Uuid.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/image/Png.hpp"
#include "platform/base/Json.hpp"
#include "platform/media/MediaInputPolicy.hpp"
#include "platform/media/SoundCheck.hpp"
#include "platform/media/VideoFile.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// A box to fit into, not an exact size: `scaleFilter` keeps the aspect ratio, so a 1920×1080
// picture comes out 360 wide and about 202 high.
constexpr VideoContentExtracting::Size kFingerprintFrameSize{360, 360};

// A work folder made fresh for one batch (an existing folder of that name is an error, never
// reused), readable by this user only, and removed with its contents on every path.
class WorkFolder {
public:
    // The random part of the name keeps batches that run at the same time in separate folders.
    WorkFolder() : path_(fs::temp_directory_path() / ("Tessalin-ffmpeg-" + Uuid::random().text())) {
        // mkdir fails when the name is taken and sets the mode as it creates the folder, so there
        // is no moment with wider permissions. A throw here means the destructor does not run, so
        // a folder that was already there is left alone.
        if (::mkdir(path_.c_str(), 0700) != 0) throw std::system_error(errno, std::generic_category(), path_.string());
    }
    ~WorkFolder() {
        std::error_code ignored;
        // The overload with an error code is used because an exception leaving a destructor ends
        // the program; a folder that can't be removed is left behind silently.
        fs::remove_all(path_, ignored);
    }
    // Two copies would both remove the same folder, the first while the other still uses it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Pads to at least four digits: 7 gives "frame-0007.png", while 12345 keeps its five digits, so
// different indexes give different names.
std::string frameFileName(std::size_t index) {
    std::string digits = numbers::decimal(static_cast<std::int64_t>(index));
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return "frame-" + digits + ".png";
}

} // namespace

FFmpegVideoExtractor::FFmpegVideoExtractor(FFmpegToolchain toolchain, std::shared_ptr<const ProcessRunning> runner)
    : toolchain(std::move(toolchain)), runner_(std::move(runner)) {}

std::string FFmpegVideoExtractor::timestamp(double seconds) {
    // The order of the arguments matters: with 0.0 first, std::max also gives 0.0 for a NaN. 1.5
    // becomes "1.500".
    return numbers::fixedDecimal(std::max(0.0, seconds), 3);
}

std::string FFmpegVideoExtractor::scaleFilter(Size maximumSize) {
    // A side is at least 1 after rounding, so a limit of 0.4 gives 1 and not 0.
    const auto side = [](double value) { return numbers::decimal(std::max<std::int64_t>(1, numbers::roundedInt64(value))); };
    // The single quotes keep the commas inside min() from being read as the end of a filter.
    // Taking the smaller of the input's side and the limit means a small picture is not enlarged:
    // 200×100 within 360×360 stays as it is.
    return "scale=w='min(iw," + side(maximumSize.width) + ")':h='min(ih," + side(maximumSize.height) +
           ")':force_original_aspect_ratio=decrease";
}

// The programs apply input options to the next "-i", so these must stand right before it, and
// callers put their own options for that input ("-ss", "-t", "-hwaccel") ahead of this list.
std::vector<std::string> FFmpegVideoExtractor::inputArguments(const FileURL& url) {
    std::vector<std::string> arguments = media::programInputOptions();
    arguments.insert(arguments.end(), {"-i", media::localInputName(url.path())});
    return arguments;
}

std::vector<std::string> FFmpegVideoExtractor::probeArguments(const FileURL& url) {
    std::vector<std::string> arguments{"-v", "error", "-print_format", "json", "-show_format", "-show_streams"};
    const auto input = inputArguments(url);
    arguments.insert(arguments.end(), input.begin(), input.end());
    return arguments;
}

// "-show_streams" is needed besides the packets: `FFprobeOutput::decode` rejects a document
// without streams, and `lastPictureEnd` measures from the stream's start time.
std::vector<std::string> FFmpegVideoExtractor::lastPacketsArguments(const FileURL& url) {
    // A start far beyond any video's end: ffprobe seeks to the last keyframe and lists on from there.
    std::vector<std::string> arguments{"-v", "error", "-print_format", "json", "-read_intervals", "99999999%",
                                       "-select_streams", "v:0", "-show_streams", "-show_entries",
                                       "packet=pts_time,dts_time,duration_time"};
    const auto input = inputArguments(url);
    arguments.insert(arguments.end(), input.begin(), input.end());
    return arguments;
}

double FFmpegVideoExtractor::videoLength(const FileURL& url, const FFprobeOutput& document) const {
    const double containerLength = VisualFingerprintExtractor::videoSpan(document.duration(), document.videoStart());
    const FFprobeStream* stream = document.firstVideoStream();
    constexpr double kSameTimeline = 0.001;
    // The second ffprobe run is spent only on a video that starts at least a millisecond after the
    // file does. With a start of 0, or no known duration, the container's length is the answer at
    // once.
    if (!stream || document.videoStart() < kSameTimeline || !(document.duration() > 0)) return containerLength;
    try {
        const ProcessOutput output = runner_->run(toolchain.ffprobeURL, lastPacketsArguments(url));
        // `lastPictureEnd` may give nothing, when no packet has a time or the stream states no
        // start; that is passed on as it is, along with the container's length to compare with.
        return VideoFile::lengthToTheLastPicture(containerLength, FFprobeOutput::decode(output.stdout).lastPictureEnd(),
                                                 stream->frameRateValue(), document.videoStart());
    } catch (const ProcessRunnerError& error) {
        // A listing stopped for its time says nothing of the end: the file is read again another time.
        if (error.kind() == ProcessRunnerError::Kind::timedOut) throw;
        return containerLength; // the end could not be listed: the container's word stands
    } catch (const json::JsonError&) {
        // A listing that can't be parsed is treated like one that failed, whereas the same error
        // from the first probe ends the whole call.
        return containerLength;
    }
}

// Opens the file once for each stretch, so ffmpeg seeks to each one instead of decoding the track
// from the start. For two stretches the filter reads "[0:a:0][1:a:0]concat=n=2:v=0:a=1[sound]".
std::vector<std::string> FFmpegVideoExtractor::soundArguments(const FileURL& url, double trackLength) {
    const std::vector<SoundCheck::Stretch> stretches = SoundCheck::stretches(trackLength);
    std::vector<std::string> arguments{"-v", "error", "-hide_banner", "-nostdin"};
    std::string filter;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        arguments.insert(arguments.end(), {"-ss", timestamp(stretches[i].start), "-t", timestamp(stretches[i].length)});
        const auto input = inputArguments(url);
        arguments.insert(arguments.end(), input.begin(), input.end());
        // The number in the label is the input's place on the command line, so the labels must be
        // added in the same order as the inputs.
        filter += "[" + numbers::decimal(static_cast<std::int64_t>(i)) + ":a:0]";
    }
    filter += "concat=n=" + numbers::decimal(static_cast<std::int64_t>(stretches.size())) + ":v=0:a=1[sound]";
    // Raw samples without a header: every byte on standard output belongs to a sample, which is
    // what `soundAboveSilence` counts on when it reads the output as floats.
    arguments.insert(arguments.end(),
                     {"-filter_complex", filter, "-map", "[sound]", "-c:a", "pcm_f32le", "-f", "f32le", "pipe:1"});
    return arguments;
}

bool FFmpegVideoExtractor::soundAboveSilence(const FileURL& url, const FFprobeOutput& document) const {
    const auto audio = std::find_if(document.streams.begin(), document.streams.end(),
                                    [](const FFprobeStream& stream) { return stream.codecType == "audio"; });
    // Picks the same stream as "a:0" in `soundArguments`. Its own length comes first because a
    // track may be shorter than the file, and stretches placed by the file's length could then lie
    // past its end.
    std::optional<double> length = audio != document.streams.end() ? audio->durationValue() : std::nullopt;
    if (!length && document.format) length = document.format->durationValue();
    try {
        const ProcessOutput output = runner_->run(toolchain.ffmpegURL, soundArguments(url, length.value_or(0.0)));
        // No sample at all shows nothing silent.
        if (output.stdout.size() < sizeof(float)) return true;
        return SoundCheck::isAboveSilence(SoundCheck::peakOfFloatSamples(std::as_bytes(std::span(output.stdout))));
    } catch (const ProcessRunnerError& error) {
        // A run stopped for its time heard only part of the track, which says nothing either way.
        if (error.kind() == ProcessRunnerError::Kind::timedOut) throw;
        return true; // the stream could not be decoded: nothing shows that it is silent
    }
}

std::vector<std::string> FFmpegVideoExtractor::batchArguments(const FileURL& url, const std::vector<double>& positions,
                                                              double duration, Size maximumSize, bool useVideoToolbox,
                                                              const std::vector<std::string>& outputPaths,
                                                              double videoStart) {
    // Input j is mapped to output j below, so a differing count would name an input that doesn't
    // exist or leave one without an output.
    if (outputPaths.size() != positions.size()) throw std::invalid_argument("one output file per position");
    std::vector<std::string> arguments{"-v", "error", "-hide_banner", "-nostdin", "-y"};
    // One input per position, each with its own seek, so one run of ffmpeg gives the whole batch.
    // With a duration of 100, a position of 0.25 and a video start of 2, the seek is "27.000".
    for (const double position : positions) {
        if (useVideoToolbox) arguments.insert(arguments.end(), {"-hwaccel", "auto"});
        // ffmpeg seeks from the file's first timestamp; the video's own timeline starts videoStart later.
        arguments.insert(arguments.end(), {"-ss", timestamp(std::max(0.0, videoStart) + duration * position)});
        const auto input = inputArguments(url);
        arguments.insert(arguments.end(), input.begin(), input.end());
    }
    const std::string filter = scaleFilter(maximumSize);
    // Each output takes one frame from the input of the same index; `batchCGImages` relies on this
    // pairing to know which position a file belongs to.
    for (std::size_t j = 0; j < outputPaths.size(); ++j) {
        arguments.insert(arguments.end(), {"-map", numbers::decimal(static_cast<std::int64_t>(j)) + ":v:0", "-frames:v", "1",
                                           "-vf", filter, "-f", "image2pipe", "-vcodec", "png", outputPaths[j]});
    }
    return arguments;
}

// `seconds` goes to the seek as given, counted from the file's first timestamp; no video start is
// added as in `batchArguments`.
std::vector<std::string> FFmpegVideoExtractor::singleFrameArguments(const FileURL& url, double seconds, Size maximumSize) {
    std::vector<std::string> arguments{"-v", "error", "-hide_banner", "-nostdin", "-ss", timestamp(seconds)};
    const auto input = inputArguments(url);
    arguments.insert(arguments.end(), input.begin(), input.end());
    arguments.insert(arguments.end(), {"-map", "0:v:0", "-frames:v", "1", "-vf", scaleFilter(maximumSize), "-f",
                                       "image2pipe", "-vcodec", "png", "pipe:1"});
    return arguments;
}

VideoMetadata FFmpegVideoExtractor::metadata(const FileURL& url) {
    const ProcessOutput output = runner_->run(toolchain.ffprobeURL, probeArguments(url));
    const FFprobeOutput document = FFprobeOutput::decode(output.stdout);
    const FFprobeStream* stream = document.firstVideoStream();
    // A file without a video stream ends here, before the further program runs that the length and
    // the sound may need.
    if (!stream) throw VisualFingerprintError::noVideoTrack(url);
    const FileStatus attributes = FileStatus::read(url.fsPath());

    const std::optional<FFprobeFormat>& format = document.format;
    VideoMetadata metadata;
    // The video's own length, over which its samples are spread, as the in-process reader gives it.
    metadata.duration = videoLength(url, document);
    metadata.width = stream->width.value_or(0);
    metadata.height = stream->height.value_or(0);
    metadata.codec = stream->codecName && !stream->codecName->empty() ? *stream->codecName : "Unknown";
    metadata.frameRate = stream->frameRateValue();
    metadata.bitrate = stream->bitRateValue();
    // The container's rate covers all its streams together, so it stands in only when the video
    // stream states none.
    if (!metadata.bitrate && format) metadata.bitrate = format->bitRateValue();
    // The order spares a run of ffmpeg: the sound is decoded only when the probe lists an audio
    // stream with a named codec.
    metadata.hasSound = document.hasSound() && soundAboveSilence(url, document);
    // Every audio stream of a file with sound counts, none of a silent one: a silent track beside a
    // heard one counts too, so a copy is never taken to hold fewer tracks than it does.
    metadata.soundTracks = *metadata.hasSound ? document.streamCount("audio") : 0;
    metadata.subtitleTracks = document.streamCount("subtitle");
    metadata.fileSize = attributes.size;
    metadata.contentModificationDate = attributes.modificationDate();
    metadata.creationDate = attributes.creationDate();
    return metadata;
}

Bitmap FFmpegVideoExtractor::cgImage(const FileURL& url, double seconds, Size maximumSize) const {
    ScanPerformanceMonitor::shared().recordFFmpegSingleFrameJob();
    const ProcessOutput output = runner_->run(toolchain.ffmpegURL, singleFrameArguments(url, seconds, maximumSize));
    try {
        // A view into `output`, which must stay alive until the picture is decoded.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(output.stdout.data());
        return image::decodePng({bytes, output.stdout.size()});
    } catch (const PngError&) {
        throw VisualFingerprintError::imageCouldNotBeRead();
    }
}

Bitmap FFmpegVideoExtractor::thumbnail(const FileURL& url, double seconds, Size maximumSize) {
    return cgImage(url, seconds, maximumSize);
}

std::vector<FFmpegVideoExtractor::DecodedImage> FFmpegVideoExtractor::batchCGImages(
    const FileURL& url, const std::vector<double>& positions, double duration, Size maximumSize, bool useVideoToolbox,
    double videoStart) const {
    // Declared first so that the folder outlasts the run and the reading, and is removed even when
    // one of them throws. The pictures are in memory by then.
    const WorkFolder folder;
    std::vector<std::string> outputPaths;
    outputPaths.reserve(positions.size());
    for (std::size_t j = 0; j < positions.size(); ++j) outputPaths.push_back((folder.path() / frameFileName(j)).string());
    const auto arguments = batchArguments(url, positions, duration, maximumSize, useVideoToolbox, outputPaths, videoStart);

    ScanPerformanceMonitor::shared().recordFFmpegBatchFingerprintJob();
    // The printed output is not used, as the pictures are in the files; a failed run throws here,
    // before any file is read.
    runner_->run(toolchain.ffmpegURL, arguments);

    std::vector<DecodedImage> images;
    // A position without a readable picture is skipped, so the result can be shorter than
    // `positions`. That is why each image carries its own position: index j of the result need not
    // be position j.
    for (std::size_t j = 0; j < positions.size(); ++j) {
        try {
            // ffmpeg leaves an empty file for a position past the end; it reads as no image.
            images.push_back({positions[j], positions[j] * duration, image::readPngFile(outputPaths[j])});
        } catch (const PngError&) {
        }
    }
    if (images.empty()) throw VisualFingerprintError::imageCouldNotBeRead();
    return images;
}

VisualFingerprint FFmpegVideoExtractor::fingerprint(const FileURL& url, VisualFingerprintMode mode,
                                                    const std::optional<VisualFingerprint>& reusing) {
    auto& monitor = ScanPerformanceMonitor::shared();
    monitor.recordFingerprint(mode);
    // Stands before the first probe, so a file rejected here costs no program run.
    VisualFingerprintExtractor::requireNoKnownDamage(url, reusing, sampleCount(mode));
    const auto start = std::chrono::steady_clock::now();

    const ProcessOutput probed = runner_->run(toolchain.ffprobeURL, probeArguments(url));
    const FFprobeOutput document = FFprobeOutput::decode(probed.stdout);
    const FFprobeStream* stream = document.firstVideoStream();
    if (!stream) throw VisualFingerprintError::noVideoTrack(url);
    // The stream's own duration comes first here, while `FFprobeOutput::duration` asks the
    // container first. This value goes into the fingerprint; the samples are placed over `span`
    // instead.
    std::optional<double> statedDuration = stream->durationValue();
    if (!statedDuration && document.format) statedDuration = document.format->durationValue();
    const double duration = std::max(0.0, statedDuration.value_or(0.0));
    if (!(duration > 0)) throw VisualFingerprintError::imageCouldNotBeRead();
    // Samples lie on the video's own timeline, as the in-process reader takes them.
    const double videoStart = document.videoStart();
    const double span = videoLength(url, document);

    auto frameMap = VisualFingerprintExtractor::reusableFrameMap(reusing, videoStart);
    const std::int64_t count = VisualFingerprintExtractor::keptSampleCount(sampleCount(mode), reusing, frameMap);
    const std::vector<double> positions = VisualFingerprintExtractor::samplePositions(count);
    std::vector<double> toDecode;
    for (const double position : positions) {
        // Only positions without a kept frame are decoded: of ten positions with four in the map,
        // six go to ffmpeg.
        if (!frameMap.contains(VisualFingerprintExtractor::positionKey(position))) toDecode.push_back(position);
    }

    // Two separate losses: `decodedCount` counts the pictures ffmpeg gave, `failedCount` those
    // that came but could not be hashed. With eight positions and seven pictures, one counts as
    // unreadable, whatever the hashing does.
    std::size_t decodedCount = 0;
    std::size_t failedCount = 0;
    // The pictures are hashed once all are decoded, each cut to the video's bars judged over them
    // (or to the bars of the frames taken from `reusing`).
    std::vector<DecodedImage> decodedImages;
    for (const auto& batch : VisualFingerprintExtractor::extractionBatches(toDecode)) {
        // Checked between batches, so a cancelled scan starts no further one.
        cancellation::checkCancellation();
        std::vector<DecodedImage> images;
        // Hardware decoding is tried first, and an error leads to one more run of the whole batch
        // in software. A batch that gave at least one picture is not repeated.
        try {
            images = batchCGImages(url, batch, span, kFingerprintFrameSize, true, videoStart);
        } catch (const CancellationError&) {
            // This handler must come before the general one, or a cancellation would be answered
            // with a second run.
            throw;
        } catch (const std::exception&) {
            try {
                images = batchCGImages(url, batch, span, kFingerprintFrameSize, false, videoStart);
            } catch (const VisualFingerprintError& error) {
                // A batch that gives no picture (all past the end of the data) counts as unreadable.
                if (error.errorCase() != VisualFingerprintError::Case::imageCouldNotBeRead) throw;
            }
        }
        decodedCount += images.size();
        std::move(images.begin(), images.end(), std::back_inserter(decodedImages));
    }
    const bool reusesFrames = !frameMap.empty();
    BarCrop bars;
    if (reusesFrames) {
        // New frames must be cut like the kept ones, or their hashes would not match up within one
        // fingerprint. This counts on `reusableFrameMap` giving frames only when `reusing` holds a
        // value.
        bars = reusing->bars.value_or(BarCrop{});
    } else {
        // The bars are judged over all pictures together, which is why no hashing can start until
        // the last batch is in.
        std::vector<Bitmap> probes;
        for (const auto& decoded : decodedImages) probes.push_back(ImageHasher::barProbe(decoded.image));
        bars = VideoBars::judged(probes);
    }
    for (auto& decoded : decodedImages) {
        if (!VisualFingerprintExtractor::addHashedFrame(imageHasher_, decoded.position, decoded.time, decoded.image, bars,
                                                        frameMap)) {
            ++failedCount;
        }
    }
    // The time runs from before the probe to after the hashing, not the decoding alone.
    monitor.recordFrameExtraction(static_cast<std::int64_t>(toDecode.size()), secondsSince(start));
    // The program leaves no picture for a point after the end of the data as for one it could not
    // decode: the two are told apart by the in-process reader only, and both count as unreadable here.
    VisualFingerprintExtractor::requireReadableSamples(
        url, toDecode.size(), toDecode.size() - decodedCount, 0,
        VisualFingerprintExtractor::collectedFingerprint(positions, frameMap, count, duration));

    VisualFingerprint result = VisualFingerprintExtractor::assembledFingerprint(positions, frameMap, count, duration,
                                                                                toDecode.size(), decodedCount, failedCount);
    // Kept with the result so that a later call given it as `reusing` can cut its new frames the
    // same way.
    result.bars = bars;
    return result;
}

} // namespace veradon
