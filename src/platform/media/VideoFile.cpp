#include "platform/media/VideoFile.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/image/PictureBufferPool.hpp"
#include "platform/media/FrameGeometry.hpp"
#include "platform/media/LibavCompat.hpp"
#include "platform/media/LumaGrid.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/MediaInputPolicy.hpp"
#include "platform/media/RgbScaler.hpp"
#include "platform/media/SoundCheck.hpp"

namespace veradon {
namespace {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// libav reports damaged input on standard error as it goes; our errors carry the text instead.
void quietLibavLogging() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

FramePtr newFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

// The interrupt callback of the demuxer's I/O: stops on the caller's stop token or the deadline.
struct Interrupt {
    std::stop_token token;
    std::atomic<std::int64_t> deadline{0}; // steady_clock ticks
    std::atomic<bool> cancelled{false};
    std::atomic<bool> timedOut{false};

    bool triggered() {
        if (token.stop_requested()) cancelled = true;
        else if (std::chrono::steady_clock::now().time_since_epoch().count() > deadline.load()) timedOut = true;
        return cancelled || timedOut;
    }
    static int callback(void* opaque) { return static_cast<Interrupt*>(opaque)->triggered() ? 1 : 0; }
};

enum class Outcome { accepted, broken, none };

// The largest magnitude among the samples of a decoded audio frame, of full scale 1, whatever their
// format and layout.
double peakOf(const AVFrame* frame) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = std::max(1, frame->ch_layout.nb_channels);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int planes = planar ? channels : 1;
    const std::size_t count = static_cast<std::size_t>(std::max(0, frame->nb_samples)) * (planar ? 1 : channels);
    double peak = 0;
    const auto scan = [&](auto sample, auto level) {
        for (int plane = 0; plane < planes && frame->extended_data[plane]; ++plane) {
            const auto* samples = reinterpret_cast<const decltype(sample)*>(frame->extended_data[plane]);
            for (std::size_t i = 0; i < count; ++i) {
                const double value = std::fabs(level(samples[i]));
                if (value > peak) peak = value; // NaN never is
            }
        }
    };
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: scan(std::uint8_t{}, [](std::uint8_t v) { return (v - 128.0) / 128.0; }); break;
    case AV_SAMPLE_FMT_S16: scan(std::int16_t{}, [](std::int16_t v) { return v / 32768.0; }); break;
    case AV_SAMPLE_FMT_S32: scan(std::int32_t{}, [](std::int32_t v) { return v / 2147483648.0; }); break;
    case AV_SAMPLE_FMT_S64: scan(std::int64_t{}, [](std::int64_t v) { return static_cast<double>(v) / 9223372036854775808.0; }); break;
    case AV_SAMPLE_FMT_FLT: scan(float{}, [](float v) { return static_cast<double>(v); }); break;
    case AV_SAMPLE_FMT_DBL: scan(double{}, [](double v) { return v; }); break;
    default: return 1.0; // a format not known here: taken as sound
    }
    return peak;
}

} // namespace

struct VideoFile::State {
    std::string path;
    VideoFileOptions options;
    Interrupt interrupt;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    std::array<int, 9> matrix{};
    bool hasMatrix = false;
    double startTime = 0; // seconds: the video stream's first timestamp, the origin of frame times
    double pictureDelay = 0; // seconds by which the decoder hands pictures out late (heldBackPictures)
    VideoStreamInfo info;
    VideoDecodeStatistics statistics;

    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<AVPacket, PacketFree> packet;
    RgbScaler scaler;
    FramePtr current;
    // What a decoded picture's flags say of it, handed on to the frame that shows it.
    struct Damage {
        bool damaged = false;
        bool afterDamage = false;
        void markOn(VideoFrame& frame) const {
            frame.damaged = damaged;
            frame.afterDamage = afterDamage;
        }
    };
    Damage currentDamage;
    // The last frame before the requested window, kept because it is the one on screen when the next
    // frame lies beyond the window.
    FramePtr previous;
    bool hasPrevious = false;
    bool previousClean = false;
    Damage previousDamage;
    double previousTime = 0;
    double previousEnd = 0; // when the previous frame leaves the screen
    // A frame received but not yet looked at (read ahead while answering from `previous`).
    FramePtr pending;
    bool hasPending = false;
    Damage pendingDamage;
    double pendingTime = 0;
    // The time of the frame in `current`, given when the decoder handed it out.
    double currentTime = 0;
    // When the last picture the decoder handed out since the last seek leaves the screen: the time
    // of a picture that comes out without a timestamp of its own.
    std::optional<double> decodedEnd;
    // Once decoding has reached the end of the data: when its last picture leaves the screen, and
    // that picture. Kept across seeks: every later request past it is answered from it.
    std::optional<double> dataEnd;
    FramePtr lastPicture;
    Damage lastPictureDamage;
    double lastPictureTime = 0;

    // Position of the decoder since the last seek.
    bool positioned = false;
    std::optional<double> videoLength; // measured on first use
    // When the last picture of an MPEG stream leaves the screen by its last packets, once its length
    // was measured by them (lengthOfTheLastPackets).
    std::optional<double> lastPacketsEnd;
    std::optional<std::optional<PictureEnds>> pictureEnds; // measured on first use
    std::optional<int> soundTracks;                        // listened to on first use
    bool draining = false;
    bool finished = false;
    bool fromStart = false; // decoding forward from the start: every frame is what a full decode gives
    std::int64_t lastPacketTimestamp = AV_NOPTS_VALUE;
    bool packetSinceSeek = false; // a packet of the stream was read since the last seek
    // When the latest-shown packet read since the last seek leaves the screen: the end of the data
    // once the reading reaches it, even when the decoder skipped the last pictures.
    double packetsEnd = -std::numeric_limits<double>::infinity();
    double lastHandledTime = -std::numeric_limits<double>::infinity();
    int errorsSinceSeek = 0;
    int errorsSinceFrame = 0; // decode errors since the last frame came out
    // A picture since the last keyframe came out damaged: the pictures after it up to the next
    // keyframe may be built on it, and what they show depends on what was decoded before.
    bool damagedSinceKeyframe = false;
    // Start of the window of the request being answered, and its requested time.
    double windowStart = -std::numeric_limits<double>::infinity();
    double requestedTime = 0;
    static constexpr double kSkipMargin = 2.0;
    bool keySeen = false;
    // Shown time of the first keyframe after the seek: its packet's, until the decoder hands its
    // picture out with a timestamp, then the picture's.
    double keyTime = 0;
    // Whether keyTime is when the keyframe is shown. A packet without a time to show carries only the
    // time it is decoded at, which lies before the time it is shown where pictures are reordered
    // (an AVI or an MPEG program stream with B-frames: its keyframe is decoded before the B-frames
    // shown ahead of it); only the decoder then tells.
    bool keyTimeShown = true;
    bool keyDecoded = false;                        // the keyframe's picture came out since the seek
    std::int64_t keyIndexTimestamp = AV_NOPTS_VALUE; // its index timestamp (dts, else pts)
    // The index timestamp of the latest keyframe packet read since the seek, and the longest stretch
    // in seconds between two keyframes read one after the other in this file (0 until two were).
    std::int64_t latestKeyTimestamp = AV_NOPTS_VALUE;
    double keyframeSpacing = 0;

    std::string fileName() const { return std::filesystem::path(path).filename().string(); }

    // Each request gets its own time budget, within the file's overall deadline; a cancellation stays.
    void resetDeadline() {
        auto deadline = std::chrono::steady_clock::now() + options.timeout;
        if (options.deadline) deadline = std::min(deadline, *options.deadline);
        interrupt.deadline = deadline.time_since_epoch().count();
        interrupt.timedOut = false;
    }

    // Throws the error of `format`, whose first "%@" is the file's name and whose second, when
    // present, is libav's text for `code`. An interrupted call reports the interruption instead.
    [[noreturn]] void fail(MediaError::Kind kind, const std::string& format, int code = 0) {
        if (interrupt.cancelled) throw MediaError(MediaError::Kind::cancelled, "Reading %@ was cancelled.", {fileName()});
        if (interrupt.timedOut) throw MediaError(MediaError::Kind::timedOut, "Reading %@ timed out.", {fileName()});
        std::vector<std::string> arguments{fileName()};
        if (code != 0) arguments.push_back(avErrorText(code));
        throw MediaError(kind, format, std::move(arguments));
    }

    void checkInterrupt() {
        if (interrupt.triggered()) fail(MediaError::Kind::cancelled, "Reading %@ was cancelled.");
    }

    [[noreturn]] void failNotAVideo() { fail(MediaError::Kind::notAVideo, "%@ is not a video."); }

    // The demuxer libav would read the file with; refuses what the input policy does not allow.
    const AVInputFormat* probedFormat() {
        const AVIOInterruptCB callback{&Interrupt::callback, &interrupt};
        AVDictionary* ioOptions = nullptr;
        av_dict_set(&ioOptions, "protocol_whitelist", media::allowedProtocols().c_str(), 0);
        AVIOContext* io = nullptr;
        int result = avio_open2(&io, media::localInputName(path).c_str(), AVIO_FLAG_READ, &callback, &ioOptions);
        av_dict_free(&ioOptions);
        if (result < 0) fail(MediaError::Kind::unavailable, "Could not open %@: %@", result);
        const AVInputFormat* probed = nullptr;
        result = av_probe_input_buffer2(io, &probed, path.c_str(), nullptr, 0, 0);
        avio_closep(&io);
        if (result == AVERROR_INVALIDDATA || result == AVERROR_EOF) failNotAVideo(); // also: zero bytes
        if (result < 0) fail(MediaError::Kind::openFailed, "Could not open %@: %@", result);
        if (!probed || !media::isAllowedDemuxer(probed->name)) failNotAVideo();
        return probed;
    }

    void open() {
        quietLibavLogging();
        interrupt.token = options.stopToken;
        resetDeadline();
        const AVInputFormat* demuxer = probedFormat();
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) throw std::bad_alloc();
        raw->interrupt_callback.callback = &Interrupt::callback;
        raw->interrupt_callback.opaque = &interrupt;
        AVDictionary* openOptions = nullptr;
        av_dict_set(&openOptions, "protocol_whitelist", media::allowedProtocols().c_str(), 0);
        av_dict_set(&openOptions, "format_whitelist", media::allowedDemuxers().c_str(), 0);
        // frees `raw` on failure
        int result = avformat_open_input(&raw, media::localInputName(path).c_str(), demuxer, &openOptions);
        av_dict_free(&openOptions);
        if (result == AVERROR_INVALIDDATA) failNotAVideo();
        if (result < 0) fail(MediaError::Kind::openFailed, "Could not open %@: %@", result);
        format.reset(raw);
        result = findStreamInfo();
        if (result < 0) fail(MediaError::Kind::openFailed, "Could not read the streams of %@: %@", result);

        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            const AVStream* candidate = raw->streams[i];
            if (candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(candidate->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                streamIndex = static_cast<int>(i);
                break;
            }
        }
        if (streamIndex < 0) fail(MediaError::Kind::noVideoStream, "No video stream in %@.");
        stream = raw->streams[streamIndex];
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            if (static_cast<int>(i) != streamIndex) raw->streams[i]->discard = AVDISCARD_ALL;
        }
        if (const int* m = libav::displayMatrix(stream)) {
            std::copy_n(m, 9, matrix.begin());
            hasMatrix = true;
        }
        // Frame times count from the video's own first picture: a remux that adds audio pre-roll or
        // a start offset to the container shows the same pictures at the same times.
        double fileStart =
            raw->start_time != AV_NOPTS_VALUE ? static_cast<double>(raw->start_time) / AV_TIME_BASE : 0.0;
        startTime = stream->start_time != AV_NOPTS_VALUE
                        ? static_cast<double>(stream->start_time) * av_q2d(stream->time_base)
                        : fileStart;
        if (!std::isfinite(startTime)) startTime = fileStart;
        readInfo();
        if (stream->start_time == AV_NOPTS_VALUE) {
            if (const std::optional<double> first = firstPictureShown()) {
                startTime = *first;
                if (raw->start_time == AV_NOPTS_VALUE) fileStart = *first;
            }
        }
        startTime += emptySlotsAfterFirstPicture();
        info.videoStart = std::max(0.0, startTime - fileStart);
        pictureDelay = heldBackPictures();
        startTime += pictureDelay;
    }

    // When the first picture of a stream that states no start of its own (a raw MPEG-2 stream) is
    // shown, in seconds of its time base: its first packet's time to show it at, else the time it is
    // decoded at and as many frames more as the decoder holds pictures back (the raw stream's times
    // count from the first picture decoded, which is shown that much later). None when the packet
    // carries no time at all (a raw H.264 stream: its pictures follow one another from 0).
    std::optional<double> firstPictureShown() {
        std::unique_ptr<AVPacket, PacketFree> first(av_packet_alloc());
        if (!first) throw std::bad_alloc();
        std::optional<double> shown;
        while (av_read_frame(format.get(), first.get()) >= 0) {
            const bool ours = first->stream_index == streamIndex;
            if (ours && first->pts != AV_NOPTS_VALUE) {
                shown = static_cast<double>(first->pts) * av_q2d(stream->time_base);
            } else if (ours && first->dts != AV_NOPTS_VALUE && info.frameRate > 0) {
                shown = static_cast<double>(first->dts) * av_q2d(stream->time_base) +
                        std::max(0, stream->codecpar->video_delay) / info.frameRate;
            }
            av_packet_unref(first.get());
            if (ours) break;
        }
        checkInterrupt();
        // Nothing is positioned yet: the first frame request seeks.
        if (shown && !std::isfinite(*shown)) return std::nullopt;
        return shown;
    }

    // Seconds by which an AVI's pictures come out of the decoder late: its decoder holds pictures
    // back to put B-frames in the order they are shown, and the pictures of an AVI carry no time of
    // their own but that of the packet read when they come out, so every picture, the first too,
    // takes the time of a packet as many frames on. The timeline starts that much later, so that its
    // first picture is shown at 0 and its pictures keep their source's times. Its slots still count
    // the pictures from the first: the container's length and the stream's stated one stay the
    // video's own. 0 for other containers, whose pictures are shown at the times they state.
    double heldBackPictures() const {
        const int held = stream->codecpar->video_delay;
        if (held <= 0 || !(info.frameRate > 0) || std::string_view(format->iformat->name) != "avi") return 0;
        return held / info.frameRate;
    }

    // Seconds by which the pictures after the first lie late: a writer that left empty frame slots
    // after the first picture shows every later picture that many frames after its source does. An
    // AVI made from a source whose decoding starts before its first picture leaves one; the Xvid
    // encoder, which holds pictures back to place its B-frames, leaves one or two, and one more when
    // the priming of an MP3 or AAC track pushes the video on. The timeline then starts a frame before
    // the second picture, so that its pictures keep their source's times and its length is its
    // source's. 0 when the first pictures follow one another a frame apart, when more slots lie empty
    // than an encoder leaves (a first picture the video itself holds), and for other containers than
    // AVI, whose times count frame slots: elsewhere a first picture shown for two frames is the
    // video's own.
    double emptySlotsAfterFirstPicture() {
        const double frame = info.frameRate > 0 ? 1.0 / info.frameRate : 0.0;
        if (!(frame > 0) || std::string_view(format->iformat->name) != "avi") return 0;
        // The first pictures' times among the first packets, which hold them whatever the order
        // of decoding (pictures shown before the ones they refer to come a few packets later).
        constexpr int kPacketsRead = 16;
        std::unique_ptr<AVPacket, PacketFree> head(av_packet_alloc());
        if (!head) throw std::bad_alloc();
        std::vector<double> shown;
        for (int read = 0; read < kPacketsRead && av_read_frame(format.get(), head.get()) >= 0;) {
            const std::int64_t at = head->pts != AV_NOPTS_VALUE ? head->pts : head->dts;
            if (head->stream_index == streamIndex) {
                ++read;
                if (at != AV_NOPTS_VALUE && head->size > 0) shown.push_back(secondsOf(at));
            }
            av_packet_unref(head.get());
        }
        checkInterrupt();
        // Nothing is positioned yet: the first frame request seeks.
        if (shown.size() < 4) return 0;
        std::partial_sort(shown.begin(), shown.begin() + 4, shown.end());
        const auto frames = [&](std::size_t i) { return (shown[i + 1] - shown[i]) / frame; };
        // Encoders leave up to 3; more than 4 are a first picture the video holds.
        constexpr double kMostEmptySlots = 4;
        const double empty = std::round(frames(0)) - 1;
        const bool regular = std::fabs(frames(1) - 1) < 0.5 && std::fabs(frames(2) - 1) < 0.5;
        return regular && empty >= 1 && empty <= kMostEmptySlots ? empty * frame : 0.0;
    }

    // Reading the stream facts may decode a first picture; its decoders refuse oversized ones too.
    // A refused picture leaves the size unknown, so the size the container states is kept then.
    int findStreamInfo() {
        const unsigned count = format->nb_streams;
        std::vector<std::pair<int, int>> stated;
        stated.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            stated.emplace_back(format->streams[i]->codecpar->width, format->streams[i]->codecpar->height);
        }
        std::vector<AVDictionary*> streamOptions(count, nullptr);
        for (auto& dictionary : streamOptions) av_dict_set_int(&dictionary, "max_pixels", options.maximumPixels, 0);
        const int result = avformat_find_stream_info(format.get(), count > 0 ? streamOptions.data() : nullptr);
        for (auto& dictionary : streamOptions) av_dict_free(&dictionary);
        for (unsigned i = 0; i < std::min<std::size_t>(count, format->nb_streams); ++i) {
            AVCodecParameters* par = format->streams[i]->codecpar;
            if (par->width <= 0 || par->height <= 0) std::tie(par->width, par->height) = stated[i];
        }
        return result;
    }

    bool isTooLarge(std::int64_t width, std::int64_t height) const {
        return width > 0 && height > 0 && width * height > options.maximumPixels;
    }

    [[noreturn]] void failTooLarge() {
        fail(MediaError::Kind::tooLarge, "The pictures of %@ are too large to decode.");
    }

    void readInfo() {
        const AVCodecParameters* par = stream->codecpar;
        double duration = 0;
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
            duration = static_cast<double>(format->duration) / AV_TIME_BASE;
        } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        }
        info.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
        info.codedWidth = par->width;
        info.codedHeight = par->height;
        const int* m = hasMatrix ? matrix.data() : nullptr;
        const auto [w, h] = media::displayedSize(par->width, par->height, m);
        info.width = w;
        info.height = h;
        info.rotation = media::uprightRotation(m);
        // The frame rate is stated as a single-precision value, as the platform's track reports it.
        const auto rate = [](AVRational r) { return r.num > 0 && r.den > 0 ? static_cast<double>(static_cast<float>(av_q2d(r))) : 0.0; };
        info.frameRate = rate(stream->avg_frame_rate);
        if (info.frameRate <= 0) info.frameRate = rate(stream->r_frame_rate);
        if (!std::isfinite(info.frameRate)) info.frameRate = 0;
        // Matroska and WebM state no bit rate per stream: the container's (all streams together,
        // or worked out from the file's size and duration) stands in for it then.
        if (const std::int64_t bitRate = par->bit_rate > 0 ? par->bit_rate : format->bit_rate; bitRate > 0) {
            info.bitRate = static_cast<double>(static_cast<float>(bitRate));
        }
        info.codecName = avcodec_get_name(par->codec_id);
        info.hasAudioStream = !audioStreams().empty();
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) ++info.subtitleStreams;
        }
    }

    void ensureDecoder() {
        if (codec) return;
        if (isTooLarge(info.codedWidth, info.codedHeight)) failTooLarge();
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) {
            throw MediaError(MediaError::Kind::noDecoder, "No decoder for the %@ video of %@.", {info.codecName, fileName()});
        }
        std::unique_ptr<AVCodecContext, CodecFree> context(avcodec_alloc_context3(decoder));
        if (!context) throw std::bad_alloc();
        int result = avcodec_parameters_to_context(context.get(), stream->codecpar);
        if (result < 0) fail(MediaError::Kind::decodeFailed, "Could not set up the decoder for %@: %@", result);
        context->pkt_timebase = stream->time_base;
        // One thread unless asked: decoders working on several pictures or slices at once charge a
        // broken packet's errors to whichever picture their threads finish with, so which pictures
        // of a damaged file count as broken, and where its pictures end, would hang on their timing.
        context->thread_count = options.decoderThreads > 0 ? options.decoderThreads : 1;
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        // Frames the decoder doubts are handed out flagged, so that they can be refused.
        context->flags |= AV_CODEC_FLAG_OUTPUT_CORRUPT;
        context->max_pixels = options.maximumPixels;
        result = avcodec_open2(context.get(), decoder, nullptr);
        if (result < 0) fail(MediaError::Kind::decodeFailed, "Could not open the decoder for %@: %@", result);
        codec = std::move(context);
        packet.reset(av_packet_alloc());
        if (!packet) throw std::bad_alloc();
        current = newFrame();
        previous = newFrame();
        pending = newFrame();
        lastPicture = newFrame();
    }

    // ---- timestamps ----

    std::int64_t streamTimestamp(double seconds) const {
        const double ticks = (seconds + startTime) / av_q2d(stream->time_base);
        if (!std::isfinite(ticks)) return 0;
        constexpr double kLimit = 4.0e18;
        return static_cast<std::int64_t>(std::llround(std::clamp(ticks, -kLimit, kLimit)));
    }

    double secondsOf(std::int64_t timestamp) const {
        return static_cast<double>(timestamp) * av_q2d(stream->time_base) - startTime;
    }

    // When the picture of a packet shown at `timestamp` for `lasts` seconds leaves the screen, by the
    // packets: an AVI's decoder hands out the pictures it held back after its last packet, so the end
    // of its packets lies that much later on the pictures' timeline (pictureDelay).
    double packetEnd(std::int64_t timestamp, double lasts) const { return secondsOf(timestamp) + lasts + pictureDelay; }

    // Seconds the frame stays on screen: its stated duration, else one frame at the stream's rate.
    double shownFor(const AVFrame* frame) const {
        const long long ticks = libav::frameDuration(frame);
        if (ticks > 0) return static_cast<double>(ticks) * av_q2d(stream->time_base);
        return info.frameRate > 0 ? 1.0 / info.frameRate : 0.0;
    }

    // The time of a picture the decoder has just handed out: its best-effort timestamp (its own,
    // else its packet's), else the end of the picture handed out before it. Pictures come out in the
    // order they are shown, so one without any timestamp (the last picture of an AVI or a raw stream
    // with B-frames, whose packet carried none) follows the one before it on screen. The first
    // picture after a seek without one starts the stream when decoding from the start, else it is
    // the keyframe the seek found.
    double timeOfDecoded(const AVFrame* frame) {
        std::int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = frame->pts;
        double time = 0;
        if (ts != AV_NOPTS_VALUE) time = secondsOf(ts);
        else if (decodedEnd) time = *decodedEnd;
        else if (!fromStart && keySeen && std::isfinite(keyTime)) time = keyTime;
        decodedEnd = time + shownFor(frame);
        if (keySeen && !keyDecoded && libav::frameIsKey(frame)) {
            keyDecoded = true;
            if (ts != AV_NOPTS_VALUE) {
                keyTime = time;
                keyTimeShown = true;
            }
        }
        return time;
    }

    // ---- seeking ----

    // The next request seeks (and the seek flushes the decoder); nothing decoded before answers it.
    void startAfresh() {
        positioned = false;
        hasPrevious = hasPending = false;
        dataEnd.reset();
    }

    void afterSeek(bool startOfFile) {
        avcodec_flush_buffers(codec.get());
        av_frame_unref(previous.get());
        av_frame_unref(pending.get());
        hasPrevious = hasPending = false;
        positioned = true;
        draining = finished = false;
        fromStart = startOfFile;
        lastPacketTimestamp = AV_NOPTS_VALUE;
        packetSinceSeek = false;
        packetsEnd = -std::numeric_limits<double>::infinity();
        lastHandledTime = -std::numeric_limits<double>::infinity();
        decodedEnd.reset();
        errorsSinceSeek = 0;
        errorsSinceFrame = 0;
        damagedSinceKeyframe = false;
        keySeen = false;
        keyDecoded = false;
        keyIndexTimestamp = AV_NOPTS_VALUE;
        latestKeyTimestamp = AV_NOPTS_VALUE;
        ++statistics.seeks;
    }

    bool seekToTimestamp(std::int64_t timestamp) {
        int result = av_seek_frame(format.get(), streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
        // Before the first keyframe a backward seek finds nothing; the first keyframe then serves.
        if (result < 0) result = av_seek_frame(format.get(), streamIndex, timestamp, 0);
        if (result < 0) {
            checkInterrupt();
            return false;
        }
        afterSeek(false);
        return true;
    }

    bool seekToStart() {
        int result = -1;
        // Streams whose timestamps may jump (MPEG program and transport streams) are sought by
        // timestamps read from the data, and their index lists what was read so far: a seek by either
        // may land after the first keyframe, so their start is sought by its position.
        if (format->iformat->flags & AVFMT_TS_DISCONT) {
            result = av_seek_frame(format.get(), streamIndex, 0, AVSEEK_FLAG_BYTE);
        }
        if (result < 0 && avformat_index_get_entries_count(stream) > 0) {
            result = av_seek_frame(format.get(), streamIndex, avformat_index_get_entry(stream, 0)->timestamp,
                                   AVSEEK_FLAG_BACKWARD);
        }
        if (result < 0) {
            const std::int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
            result = av_seek_frame(format.get(), -1, start, AVSEEK_FLAG_BACKWARD);
        }
        if (result < 0) result = av_seek_frame(format.get(), streamIndex, 0, AVSEEK_FLAG_BYTE);
        if (result < 0) {
            checkInterrupt();
            return false;
        }
        afterSeek(true);
        return true;
    }

    // Seeks to the last keyframe at or before `seconds` whose data the file holds whole: the way back
    // into the data after a seek landed beyond its end (a cut copy whose index lists more than the
    // file holds). False when the index names none.
    bool seekToLastKeyframeInData(double seconds) {
        const std::int64_t size = avio_size(format->pb);
        int index = av_index_search_timestamp(stream, streamTimestamp(seconds), AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        if (size <= 0 || index < 0) return false;
        for (; index >= 0; --index) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, index);
            if (entry && (entry->flags & AVINDEX_KEYFRAME) && entry->pos >= 0 && entry->pos + entry->size <= size) {
                return seekToTimestamp(entry->timestamp);
            }
        }
        return false;
    }

    // Where the video stream states its pictures end, on its own timeline: its own duration when it
    // states one, else the file's end.
    double statedStreamEnd() const {
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) return info.duration - info.videoStart;
        const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        return packetEnd(start + stream->duration, 0);
    }

    double measuredVideoLength() {
        resetDeadline();
        const double stated = info.duration - info.videoStart;
        const double containerLength = stated > 0 ? stated : info.duration;
        const double frame = info.frameRate > 0 ? 1.0 / info.frameRate : 0.0;
        // A container whose timeline starts with the video's first picture is taken at its word:
        // reading up to a group of pictures at the end of every file costs too much (10 MB for a
        // 1080p file at 8 Mb/s with 10-s groups). One that holds something before it is checked.
        constexpr double kSameTimeline = 0.001;
        if (!(info.duration > 0) || !(frame > 0)) return containerLength;
        if (!seeksLandOnKeyframes()) return lengthOfTheLastPackets(containerLength, frame);
        if (info.videoStart < kSameTimeline) return containerLength;
        return lengthToTheLastPicture(containerLength, lastPacketEnd(frame), info.frameRate, info.videoStart);
    }

    // An MPEG program or transport stream states no length: libav works it out from the times of
    // some of its last packets, and misses the last pictures whose packets state no time to show
    // them at (one is shown after the B-frames decoded after it): up to 6 frames short. The end of
    // the last picture by all of the last packets, when it lies up to half a second later (further
    // on, the times jump); a longer sound track keeps the container's.
    double lengthOfTheLastPackets(double containerLength, double frame) {
        constexpr double kMostLater = 0.5;
        const std::optional<double> end = lastPacketEnd(frame);
        lastPacketsEnd = end;
        if (!end || *end <= containerLength || *end - containerLength > kMostLater) return containerLength;
        return *end;
    }

    // The end of the last picture whose data the file holds whole, by the stream's index, when the
    // index lists pictures whose data lies past the end of the file (a stopped download, a file cut
    // short); none when the index is empty or every picture it lists is whole. Reads nothing.
    std::optional<double> endOfWholeData() const {
        const int count = avformat_index_get_entries_count(stream);
        const std::int64_t size = avio_size(format->pb);
        if (count <= 0 || size <= 0) return std::nullopt;
        const AVIndexEntry* last = avformat_index_get_entry(stream, count - 1);
        if (!last || last->pos < 0 || last->pos + last->size <= size) return std::nullopt;
        const double frame = info.frameRate > 0 ? 1.0 / info.frameRate : 0.0;
        std::optional<double> end;
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
            if (entry && entry->pos >= 0 && entry->pos + entry->size <= size) {
                end = std::max(end.value_or(0.0), packetEnd(entry->timestamp, frame));
            }
        }
        return std::max(0.0, end.value_or(0.0));
    }

    double measuredPictureLength(double videoLength) const {
        // The video stream's own stated end: a longer sound track is no part of the pictures. An MPEG
        // stream's is worked out from the same last packets as its length, without the last picture
        // when that one has no time of its own.
        double length = videoLength;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            length = std::min(length, std::max(statedStreamEnd(), lastPacketsEnd.value_or(0.0)));
        if (const auto whole = endOfWholeData()) length = std::min(length, *whole);
        return length;
    }

    // ---- the ends of the pictures, decoded ----

    static constexpr int kMostPicturesPerEnd = 1500;
    // A held end is looked for up to 2 to the power of this many seconds back (2, 4 and 8 s).
    static constexpr int kHeldEndStepsBack = 3;

    // What decoding from the decoder's position to the end of the data met: when the last picture
    // leaves the screen, and the run of pictures at the end that look like the last one.
    struct Tail {
        std::optional<double> end;
        double runFirstEnd = 0;   // when the first picture of the run leaves the screen
        bool runFromFirst = true; // the run began with the first picture decoded: it may reach further back
        bool bounded = false;     // more than kMostPicturesPerEnd pictures: the end was not reached
        std::array<double, LumaGrid::kSettleLevels.size()> settledFrom{}; // PictureEnds::settledFrom
        std::optional<LumaGrid> last;                                   // the last picture's grid
        bool settledOverAll = false; // every picture decoded lies within the coding level of the last one
    };

    // PictureEnds::settledFrom over `shown` (each picture decoded with when it leaves the screen, in
    // order), from `from` on: for each level, when the last picture unlike the last one leaves.
    static std::array<double, LumaGrid::kSettleLevels.size()> settledFrom(const std::vector<std::pair<double, LumaGrid>>& shown,
                                                                         double from) {
        std::array<double, LumaGrid::kSettleLevels.size()> settled;
        settled.fill(from);
        if (shown.empty()) return settled;
        const LumaGrid& last = shown.back().second;
        for (const auto& [shownUntil, grid] : shown) {
            const float difference = grid.largestDifference(last);
            for (std::size_t level = 0; level < settled.size(); ++level) {
                if (difference > LumaGrid::kSettleLevels[level]) settled[level] = shownUntil;
            }
        }
        return settled;
    }

    // The next frame the decoder gives after a seek or on its way, with nothing skipped: false at
    // the end of the data. Frames the decoder doubts (a last packet cut through, a leading picture
    // of an open group) and those before the keyframe a seek found where seeks land on any packet
    // are passed over. `decoded` counts the frames and errors met; once it passes
    // kMostPicturesPerEnd the answer is true whatever `current` holds, and the caller stops.
    bool nextWholeFrame(int& decoded) {
        for (;;) {
            checkInterrupt();
            if (hasPending) {
                av_frame_move_ref(current.get(), pending.get());
                currentTime = pendingTime;
                hasPending = false;
            } else {
                const int result = avcodec_receive_frame(codec.get(), current.get());
                if (result == AVERROR(EAGAIN)) {
                    feedPacket();
                    continue;
                }
                if (result == AVERROR_EOF || (result < 0 && draining)) {
                    finished = true;
                    return false;
                }
                if (result < 0) {
                    if (++decoded > kMostPicturesPerEnd) return true;
                    continue;
                }
                ++statistics.framesDecoded;
                if (isTooLarge(current->width, current->height)) failTooLarge();
                currentTime = timeOfDecoded(current.get());
            }
            ++decoded;
            if (!libav::frameIsCorrupt(current.get()) && !beforeTheFirstKeyframe()) return true;
            if (decoded > kMostPicturesPerEnd) return true;
        }
    }

    Tail decodeToTheEnd() {
        windowStart = -std::numeric_limits<double>::infinity(); // nothing is skipped
        Tail tail;
        std::optional<LumaGrid> run;
        std::vector<std::pair<double, LumaGrid>> shown; // the pictures whose luma was read, since the last that was not
        double shownFrom = 0;                           // when the first of `shown` comes on screen
        for (int decoded = 0; nextWholeFrame(decoded);) {
            if (decoded > kMostPicturesPerEnd) {
                tail.bounded = true;
                return tail;
            }
            const double time = currentTime;
            const double shownUntil = time + shownFor(current.get());
            const bool first = !tail.end;
            tail.end = std::max(tail.end.value_or(shownUntil), shownUntil);
            std::optional<LumaGrid> grid = LumaGrid::of(current.get());
            // A picture whose luma cannot be read breaks the run and the settling before it.
            if (!grid) {
                shown.clear();
            } else {
                if (shown.empty()) shownFrom = time;
                shown.emplace_back(shownUntil, *grid);
            }
            if (first || !grid || !run || !grid->looksLike(*run)) {
                run = std::move(grid);
                tail.runFirstEnd = shownUntil;
                tail.runFromFirst = first;
            }
            av_frame_unref(lastPicture.get());
            if (av_frame_ref(lastPicture.get(), current.get()) >= 0) lastPictureTime = time;
        }
        if (!shown.empty()) {
            tail.settledFrom = settledFrom(shown, shownFrom);
            tail.settledOverAll = tail.settledFrom[LumaGrid::kCodingLevel] <= shownFrom;
            tail.last = shown.back().second;
        }
        return tail;
    }

    // The last stretch of the data decoded to its end, from the keyframe before `statedEnd`, else
    // (a seek beyond the data) from the last keyframe the data holds, going back up to 8 s further
    // while the last picture is held over all that was decoded. What it tells is told of the last
    // 8 s of the pictures alone, wherever decoding began: a run that began before them is not cut
    // off, and the pictures settle no sooner than they begin. Seeks land on keyframes, and a copy
    // whose keyframes lie 10 s apart decodes further back than its original with keyframes every
    // 2 s: it would read a held end of 9 s as no content where the original reads it as content.
    std::optional<Tail> decodedTail(double statedEnd) {
        std::optional<Tail> found;
        for (int back = 0; back <= kHeldEndStepsBack; ++back) {
            const double target = back == 0 ? statedEnd : statedEnd - std::ldexp(1.0, back);
            bool sought = false;
            if (back == 0 && canContinueTo(statedEnd)) sought = true;
            else if (target <= 0) sought = seekToStart();
            else sought = seekBefore(target);
            if (!sought) {
                if (target <= 0) break;
                continue;
            }
            Tail tail = decodeToTheEnd();
            // A seek that found no data at all landed beyond the end of a cut copy.
            if (!tail.end && !tail.bounded && !packetSinceSeek && seekToLastKeyframeInData(target)) tail = decodeToTheEnd();
            // Past the bound the end is not known (going back, the run is not cut off).
            if (tail.bounded) return found;
            if (tail.end) {
                const bool wasFromStart = fromStart;
                found = tail;
                if (!tail.runFromFirst || wasFromStart) break;
                // Held over everything decoded: the run is looked for from further back, towards
                // the end of the data found rather than the stated one.
                statedEnd = std::min(statedEnd, *tail.end);
            }
            if (target <= 0) break;
        }
        if (found && found->settledOverAll && !fromStart) settleFurtherBack(*found, statedEnd);
        if (found && found->end) {
            const double lookedFrom = *found->end - std::ldexp(1.0, kHeldEndStepsBack);
            if (found->runFirstEnd <= lookedFrom) found->runFromFirst = true;
            for (double& settled : found->settledFrom) settled = std::max(settled, lookedFrom);
        }
        return found;
    }

    // Where `tail`'s last pictures settle, looked for up to 8 s before `statedEnd` while they lie
    // within the coding level over all that was decoded (a copy whose coding noise breaks a held
    // run at once; what copies of one video read apart by that noise lies within that): only its
    // settledFrom changes. As far back as a held run is looked for (decodedTail): a copy whose
    // noise flickers over a held end must tell where its pictures settle as far back as a copy
    // without that noise tells where its held run starts.
    void settleFurtherBack(Tail& tail, double statedEnd) {
        for (int back = 1; back <= kHeldEndStepsBack; ++back) {
            const double target = statedEnd - std::ldexp(1.0, back);
            if (!(target <= 0 ? seekToStart() : seekBefore(target))) return;
            const Tail further = decodeToTheEnd();
            if (further.bounded || !further.end || !further.last) return;
            tail.settledFrom = further.settledFrom;
            if (!further.settledOverAll || fromStart || target <= 0) return;
        }
    }

    // What decoding the first pictures met (PictureEnds::movingStart, settledUntil, firstPicture).
    struct Head {
        double movingStart = 0;
        std::array<double, LumaGrid::kSettleLevels.size()> settledUntil{};
        std::optional<LumaGrid> first; // none when a picture's luma could not be read: nothing settled is known
    };

    // The first pictures up to `until` seconds: when the last of those that look like the first one
    // comes on screen (0 when the first picture is not held or is held beyond `until`), and for each
    // level when the first picture unlike the first one by more than that comes on screen. Past the
    // held picture, the looser levels are looked for over the same stretch as a held picture, while
    // the pictures stay within the loosest of them: a starved copy's first pictures drift as long as
    // another copy's first picture is held, and only a stretch as long tells whether its pictures
    // show more than that copy's. The bound on pictures ends that search where it ends the stretch.
    Head decodedHead(double until) {
        Head head;
        if (!seekToStart()) return head;
        windowStart = -std::numeric_limits<double>::infinity();
        std::optional<LumaGrid> first;
        std::optional<double> movingStart;
        std::array<std::optional<double>, LumaGrid::kSettleLevels.size()> unlike;
        double lastLike = 0;
        double decodedUntil = 0; // when the last picture decoded leaves the screen
        for (int decoded = 0; nextWholeFrame(decoded);) {
            const double time = currentTime;
            if (decoded > kMostPicturesPerEnd && movingStart) break;
            std::optional<LumaGrid> grid = decoded > kMostPicturesPerEnd ? std::nullopt : LumaGrid::of(current.get());
            if (!grid) {
                head.movingStart = movingStart.value_or(0);
                return head;
            }
            if (!first) {
                first = std::move(grid);
                lastLike = time;
                decodedUntil = time + shownFor(current.get());
                continue;
            }
            const float difference = grid->largestDifference(*first);
            for (std::size_t level = 0; level < unlike.size(); ++level) {
                if (!unlike[level] && difference > LumaGrid::kSettleLevels[level]) unlike[level] = time;
            }
            if (!movingStart) {
                if (!grid->looksLike(*first)) movingStart = lastLike;
                else if (time > until) break; // held beyond `until`: the start is not told
                else lastLike = time;
            }
            decodedUntil = time + shownFor(current.get());
            if (time > until || (movingStart && unlike.back())) break;
        }
        // One picture held to the end moves nowhere.
        head.movingStart = movingStart.value_or(0);
        head.first = std::move(first);
        for (std::size_t level = 0; level < unlike.size(); ++level) head.settledUntil[level] = unlike[level].value_or(decodedUntil);
        return head;
    }

    std::optional<PictureEnds> measuredPictureEnds(double videoLength) {
        ensureDecoder();
        resetDeadline();
        hasPrevious = false;
        const std::optional<Tail> tail = decodedTail(videoLength);
        if (!tail || !tail->end) {
            positioned = false;
            return std::nullopt;
        }
        PictureEnds ends;
        ends.end = std::max(0.0, *tail->end);
        ends.movingEnd = tail->runFromFirst ? ends.end : std::min(ends.end, tail->runFirstEnd);
        ends.lastPicture = tail->last;
        for (std::size_t level = 0; level < ends.settledFrom.size(); ++level)
            ends.settledFrom[level] = std::clamp(tail->settledFrom[level], 0.0, ends.end);
        // Requests past the end are answered from the last picture at once.
        dataEnd = ends.end;
        lastPictureDamage = {};
        // A held first picture is looked for up to the first sample's position, and at least 2 s.
        constexpr double kHeadShare = 0.04;
        constexpr double kShortestHead = 2.0;
        resetDeadline();
        Head head = decodedHead(std::max(kHeadShare * ends.end, kShortestHead));
        ends.movingStart = std::clamp(head.movingStart, 0.0, ends.movingEnd);
        ends.firstPicture = std::move(head.first);
        for (std::size_t level = 0; level < ends.settledUntil.size(); ++level)
            ends.settledUntil[level] = std::clamp(head.settledUntil[level], 0.0, ends.end);
        // What was decoded answers no request: the next one seeks.
        positioned = false;
        hasPrevious = hasPending = false;
        return ends;
    }

    // ---- sound ----

    // The audio streams libav has a decoder for.
    std::vector<int> audioStreams() const {
        std::vector<int> found;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* par = format->streams[i]->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_AUDIO && avcodec_find_decoder(par->codec_id)) found.push_back(static_cast<int>(i));
        }
        return found;
    }

    struct Listener {
        AVStream* stream = nullptr;
        std::unique_ptr<AVCodecContext, CodecFree> codec;
        std::int64_t samples = 0; // decoded in the current stretch
        bool decodedAny = false;  // in any stretch
        bool heard = false;       // a sample above silence
    };

    // While listening only the audio streams are read; afterwards only the video stream again, and
    // the next frame request seeks.
    struct ListeningStreams {
        State& state;
        explicit ListeningStreams(State& s, const std::vector<Listener>& listeners) : state(s) {
            state.positioned = false;
            state.stream->discard = AVDISCARD_ALL;
            for (const Listener& listener : listeners) listener.stream->discard = AVDISCARD_DEFAULT;
        }
        ~ListeningStreams() {
            for (unsigned i = 0; i < state.format->nb_streams; ++i) state.format->streams[i]->discard = AVDISCARD_ALL;
            state.stream->discard = AVDISCARD_DEFAULT;
        }
        ListeningStreams(const ListeningStreams&) = delete;
        ListeningStreams& operator=(const ListeningStreams&) = delete;
    };

    // The most packets read for one stretch: a second of sound takes 10 to 50 packets in the usual
    // codecs, of PCM in small packets a few hundred.
    static constexpr int kMostPacketsPerStretch = 2000;

    // The audio streams that hold sound (`VideoFile::soundTracks`).
    int measuredSoundTracks() {
        resetDeadline();
        std::vector<Listener> listeners;
        // A stream that cannot be decoded cannot be shown silent.
        int unopened = 0;
        for (const int index : audioStreams()) {
            Listener listener;
            listener.stream = format->streams[index];
            const AVCodec* decoder = avcodec_find_decoder(listener.stream->codecpar->codec_id);
            listener.codec.reset(avcodec_alloc_context3(decoder));
            if (!listener.codec) throw std::bad_alloc();
            listener.codec->pkt_timebase = listener.stream->time_base;
            listener.codec->thread_count = 1;
            if (avcodec_parameters_to_context(listener.codec.get(), listener.stream->codecpar) < 0 ||
                avcodec_open2(listener.codec.get(), decoder, nullptr) < 0) {
                ++unopened;
                continue;
            }
            listeners.push_back(std::move(listener));
        }
        // Each stream heard above silence, or that gives no sample at all (nothing shows that it is silent).
        const auto tracks = [&] {
            return unopened + static_cast<int>(std::count_if(listeners.begin(), listeners.end(),
                                                             [](const Listener& l) { return l.heard || !l.decodedAny; }));
        };
        if (listeners.empty()) return unopened;
        const ListeningStreams listening(*this, listeners);
        const AVStream* first = listeners.front().stream;
        const double firstStart =
            first->start_time != AV_NOPTS_VALUE ? static_cast<double>(first->start_time) * av_q2d(first->time_base) : 0.0;
        const double trackLength = first->duration != AV_NOPTS_VALUE && first->duration > 0
                                       ? static_cast<double>(first->duration) * av_q2d(first->time_base)
                                       : info.duration;
        std::unique_ptr<AVPacket, PacketFree> audio(av_packet_alloc());
        FramePtr samples = newFrame();
        if (!audio) throw std::bad_alloc();
        const auto allHeard = [&] { return std::all_of(listeners.begin(), listeners.end(), [](const Listener& l) { return l.heard; }); };
        for (const SoundCheck::Stretch& stretch : SoundCheck::stretches(trackLength)) {
            const auto at = static_cast<std::int64_t>(std::llround((firstStart + stretch.start) / av_q2d(first->time_base)));
            // The track's start is the file's when nothing else finds it.
            if (av_seek_frame(format.get(), first->index, at, AVSEEK_FLAG_BACKWARD) < 0 &&
                (stretch.start > 0 || av_seek_frame(format.get(), first->index, 0, AVSEEK_FLAG_BYTE) < 0)) {
                checkInterrupt();
                continue;
            }
            for (Listener& listener : listeners) {
                avcodec_flush_buffers(listener.codec.get());
                listener.samples = 0;
            }
            // A stream already heard needs no more listening.
            const auto heardEnough = [&] {
                return std::all_of(listeners.begin(), listeners.end(), [&](const Listener& l) {
                    return l.heard || l.samples >= static_cast<std::int64_t>(stretch.length * std::max(1, l.codec->sample_rate));
                });
            };
            for (int read = 0; read < kMostPacketsPerStretch && !heardEnough(); ++read) {
                checkInterrupt();
                if (av_read_frame(format.get(), audio.get()) < 0) break;
                const auto listener = std::find_if(listeners.begin(), listeners.end(), [&](const Listener& l) {
                    return l.stream->index == audio->stream_index && !l.heard;
                });
                if (listener != listeners.end() && avcodec_send_packet(listener->codec.get(), audio.get()) >= 0) {
                    while (avcodec_receive_frame(listener->codec.get(), samples.get()) >= 0) {
                        listener->decodedAny = listener->decodedAny || samples->nb_samples > 0;
                        listener->samples += samples->nb_samples;
                        if (SoundCheck::isAboveSilence(peakOf(samples.get()))) {
                            listener->heard = true;
                            if (allHeard()) {
                                av_packet_unref(audio.get());
                                return tracks();
                            }
                            break;
                        }
                    }
                }
                av_packet_unref(audio.get());
            }
            checkInterrupt();
        }
        av_packet_unref(audio.get());
        return tracks();
    }

    // The latest end of a picture among the packets from the last keyframe to the end of the file
    // (where seeks land on any packet, from a keyframe's spacing before the end: the latest shown
    // packet may come a few packets before the last). An MPEG stream's pictures are decoded a frame
    // apart, from as many frames before the first is shown as its decoder holds pictures back: the
    // last one decoded leaves that many frames and one more before the end, which is what tells the
    // end where the last picture shown has no time of its own (its packet carries only the time it
    // is decoded at). The next frame request seeks again.
    std::optional<double> lastPacketEnd(double frame) {
        positioned = false;
        const double from = seeksLandOnKeyframes() ? info.duration : info.duration - info.videoStart - keyframeMargin();
        if (av_seek_frame(format.get(), streamIndex, streamTimestamp(from), AVSEEK_FLAG_BACKWARD) < 0) {
            checkInterrupt();
            return std::nullopt;
        }
        std::unique_ptr<AVPacket, PacketFree> tail(av_packet_alloc());
        if (!tail) throw std::bad_alloc();
        const double decodedBeforeTheEnd = (1 + std::max(0, stream->codecpar->video_delay)) * frame;
        std::optional<double> end;
        const auto reaches = [&](double seconds) {
            end = std::max(end.value_or(-std::numeric_limits<double>::infinity()), seconds);
        };
        while (av_read_frame(format.get(), tail.get()) >= 0) {
            const std::int64_t shownAt = tail->pts != AV_NOPTS_VALUE ? tail->pts : tail->dts;
            if (tail->stream_index == streamIndex && shownAt != AV_NOPTS_VALUE) {
                const double lasts =
                    tail->duration > 0 ? static_cast<double>(tail->duration) * av_q2d(stream->time_base) : frame;
                reaches(packetEnd(shownAt, lasts));
                if (!seeksLandOnKeyframes() && tail->dts != AV_NOPTS_VALUE) reaches(secondsOf(tail->dts) + decodedBeforeTheEnd);
            }
            av_packet_unref(tail.get());
        }
        checkInterrupt();
        return end;
    }

    // Whether a seek by timestamp lands on a keyframe. MPEG program and transport streams are sought
    // by the timestamps of their packets, keyframes or not: a program stream's index lists every packet
    // that carries a time, and a seek in either lands on whatever packet lies before the time.
    bool seeksLandOnKeyframes() const { return !(format->iformat->flags & AVFMT_TS_DISCONT); }

    // How far before a requested time a seek goes in a stream whose seeks land on any packet, so that
    // a keyframe shown before that time lies between: the longest stretch between keyframes met so
    // far (a guess of a second until two were met), and the few frames a keyframe is shown after it
    // is decoded where B-frames are put in order.
    double keyframeMargin() const {
        constexpr double kUnknownSpacing = 1.0;
        constexpr double kReordering = 0.25;
        return (keyframeSpacing > 0 ? keyframeSpacing : kUnknownSpacing) + kReordering;
    }

    // The seek that starts the decoding towards `earliest`.
    bool seekBefore(double earliest) {
        return seekToTimestamp(streamTimestamp(seeksLandOnKeyframes() ? earliest : earliest - keyframeMargin()));
    }

    // Seeks retried towards an earlier keyframe before a request is decoded from the start: in a
    // stream whose seeks land on any packet, each goes twice as far back as the last (from 2.5 s to
    // 20 s at a second's guess), so that groups of pictures up to several seconds long are found.
    int mostEarlierSeeks() const { return seeksLandOnKeyframes() ? 2 : 4; }

    // Seeks to the keyframe before the one the last seek found; false when there is none.
    // Without a keyframe since the seek, or where seeks land on any packet, it goes back from the
    // requested window instead.
    bool seekToEarlierKeyframe(int attempt) {
        if (seeksLandOnKeyframes() && keySeen && avformat_index_get_entries_count(stream) > 0 &&
            keyIndexTimestamp != AV_NOPTS_VALUE) {
            const int index = av_index_search_timestamp(stream, keyIndexTimestamp - 1, AVSEEK_FLAG_BACKWARD);
            if (index < 0) return false;
            return seekToTimestamp(avformat_index_get_entry(stream, index)->timestamp);
        }
        const double target = seeksLandOnKeyframes() ? (keySeen ? keyTime : windowStart) - std::ldexp(1.0, attempt)
                                                      : windowStart - keyframeMargin() * std::ldexp(1.0, attempt);
        if (target <= 0) return false;
        return seekToTimestamp(streamTimestamp(target));
    }

    // Whether decoding on reaches `earliest` sooner than a seek: the keyframe before it was already fed.
    bool canContinueTo(double earliest) const {
        if (!positioned || finished || lastHandledTime >= earliest) return false;
        if (options.sequentialOnly) return true;
        if (lastPacketTimestamp == AV_NOPTS_VALUE) return false;
        const int index = seeksLandOnKeyframes()
                              ? av_index_search_timestamp(stream, streamTimestamp(earliest), AVSEEK_FLAG_BACKWARD)
                              : -1;
        if (index >= 0) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, index);
            return entry && entry->timestamp <= lastPacketTimestamp;
        }
        // Where seeks land on any packet, a seek goes back a keyframe's spacing: nearer than that,
        // decoding on is the shorter way.
        const double nearby = seeksLandOnKeyframes() ? 2.0 : std::max(2.0, keyframeMargin());
        return earliest - lastHandledTime < nearby;
    }

    // ---- decoding ----

    // Reads one packet of the stream into the decoder, or starts draining at the end of the file.
    void feedPacket() {
        if (draining) return;
        const int result = av_read_frame(format.get(), packet.get());
        if (result < 0) {
            checkInterrupt();
            // The end, or unreadable data: hand out what the decoder still holds.
            avcodec_send_packet(codec.get(), nullptr);
            draining = true;
            return;
        }
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet.get());
            return;
        }
        packetSinceSeek = true;
        const std::int64_t indexTimestamp = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (!keySeen && (packet->flags & AV_PKT_FLAG_KEY)) {
            keySeen = true;
            keyIndexTimestamp = indexTimestamp;
            const std::int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            keyTime = shown != AV_NOPTS_VALUE ? secondsOf(shown) : -std::numeric_limits<double>::infinity();
            keyTimeShown = packet->pts != AV_NOPTS_VALUE || codec->has_b_frames == 0;
        }
        if (indexTimestamp != AV_NOPTS_VALUE) lastPacketTimestamp = indexTimestamp;
        if ((packet->flags & AV_PKT_FLAG_KEY) && indexTimestamp != AV_NOPTS_VALUE) {
            if (latestKeyTimestamp != AV_NOPTS_VALUE && indexTimestamp > latestKeyTimestamp) {
                keyframeSpacing = std::max(keyframeSpacing, secondsOf(indexTimestamp) - secondsOf(latestKeyTimestamp));
            }
            latestKeyTimestamp = indexTimestamp;
        }
        // Pictures no other picture refers to are skipped while they are shown well before the
        // window: nothing depends on them, and the frame on screen at the window is decoded.
        const std::int64_t shownAt = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (shownAt != AV_NOPTS_VALUE) {
            const double lasts =
                packet->duration > 0 ? static_cast<double>(packet->duration) * av_q2d(stream->time_base) : 0.0;
            packetsEnd = std::max(packetsEnd, packetEnd(shownAt, lasts));
        }
        const bool farAhead = !options.sequentialOnly && shownAt != AV_NOPTS_VALUE &&
                              secondsOf(shownAt) < windowStart - kSkipMargin;
        codec->skip_frame = farAhead ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        const int sent = avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) {
            ++errorsSinceSeek;
            ++errorsSinceFrame;
        }
    }

    // Whether the picture just handed out came before the keyframe the last seek found, in a stream
    // whose seeks land on any packet: it is built on nothing that was decoded, or is a leading
    // picture of an open group of pictures.
    bool beforeTheFirstKeyframe() const {
        return !fromStart && !options.sequentialOnly && !seeksLandOnKeyframes() && !keyDecoded;
    }

    bool isClean(const AVFrame* frame) const {
        if (fromStart || options.sequentialOnly) return true;
        if (beforeTheFirstKeyframe()) return false;
        // After a seek, a picture the decoder doubts (a leading picture of an open GOP, a picture
        // of an intra refresh that has not yet covered it) or any decode error rules the frame out.
        return !libav::frameIsCorrupt(frame) && errorsSinceSeek == 0;
    }

    // Whether the keyframe the last seek found is shown no later than the start of the window. When
    // it is shown later, the frames before it in the window are leading pictures of an open GOP:
    // broken, or dropped by the decoder, so the answer would not be the frame a full decode gives.
    // A keyframe whose shown time is not known (it came out without a timestamp) may be shown later.
    bool seekLandedBefore(double earliest) const {
        if (fromStart || options.sequentialOnly || !keySeen) return true;
        return keyTimeShown && keyTime <= std::max(earliest, 0.0) + 1e-6;
    }

    // Whether the times of the pictures decoded since the seek are the times they are shown at: not
    // when they follow a keyframe that came out without a timestamp and whose packet stated none to
    // show it at (its time is only a guess).
    bool timesKnown() const { return fromStart || options.sequentialOnly || !keySeen || keyTimeShown; }

    void keepAsPrevious(FramePtr& frame, double time, bool clean, Damage damage) {
        av_frame_unref(previous.get());
        av_frame_move_ref(previous.get(), frame.get());
        hasPrevious = true;
        previousTime = time;
        previousClean = clean;
        previousDamage = damage;
        previousEnd = time + shownFor(previous.get());
        lastHandledTime = time;
    }

    Outcome decodeForward(double earliest, double latest, int maxWidth, int maxHeight, VideoFrame& out) {
        for (;;) {
            checkInterrupt();
            if (hasPending) {
                av_frame_move_ref(current.get(), pending.get());
                currentDamage = pendingDamage;
                currentTime = pendingTime;
                hasPending = false;
            } else {
                const int result = avcodec_receive_frame(codec.get(), current.get());
                if (result == AVERROR(EAGAIN)) {
                    feedPacket();
                    continue;
                }
                if (result == AVERROR_EOF || (result < 0 && draining)) {
                    // The end of the stream: the last frame stays on screen.
                    finished = true;
                    if (!hasPrevious) return Outcome::none;
                    if (previousClean && timesKnown()) rememberLastPicture();
                    return answerWithPrevious(earliest, maxWidth, maxHeight, out);
                }
                if (result < 0) {
                    ++errorsSinceSeek;
                    ++errorsSinceFrame;
                    continue;
                }
                ++statistics.framesDecoded;
                if (isTooLarge(current->width, current->height)) failTooLarge();
                currentTime = timeOfDecoded(current.get());
                if (libav::frameIsKey(current.get())) damagedSinceKeyframe = false;
                currentDamage.damaged = libav::frameIsCorrupt(current.get()) || errorsSinceFrame > 0;
                currentDamage.afterDamage = !currentDamage.damaged && damagedSinceKeyframe;
                damagedSinceKeyframe = damagedSinceKeyframe || currentDamage.damaged;
                errorsSinceFrame = 0;
            }
            const double time = currentTime;
            const bool clean = isClean(current.get());
            if (time < earliest) {
                keepAsPrevious(current, time, clean, currentDamage);
                continue;
            }
            if (time <= latest || !hasPrevious) {
                if (!clean || !seekLandedBefore(earliest)) return Outcome::broken;
                out = convert(current.get(), time, maxWidth, maxHeight);
                currentDamage.markOn(out);
                keepAsPrevious(current, time, clean, currentDamage);
                return Outcome::accepted;
            }
            // Past the window: the frame on screen at the requested time is the previous one.
            av_frame_move_ref(pending.get(), current.get());
            pendingDamage = currentDamage;
            pendingTime = time;
            hasPending = true;
            return answerWithPrevious(earliest, maxWidth, maxHeight, out);
        }
    }

    Outcome answerWithPrevious(double earliest, int maxWidth, int maxHeight, VideoFrame& out) {
        if (!previousClean || !seekLandedBefore(earliest)) return Outcome::broken;
        out = convert(previous.get(), previousTime, maxWidth, maxHeight);
        previousDamage.markOn(out);
        // At the end of the stream the last picture stays on screen, but it is not a picture of the
        // requested time when the data ended before the window.
        if (finished && previousEnd < earliest) markPastEnd(out);
        return Outcome::accepted;
    }

    // The last picture of the data, kept once decoding reaches the end (a clean picture only).
    void rememberLastPicture() {
        av_frame_unref(lastPicture.get());
        if (av_frame_ref(lastPicture.get(), previous.get()) < 0) return;
        dataEnd = std::max(previousEnd, packetsEnd);
        lastPictureDamage = previousDamage;
        lastPictureTime = previousTime;
    }

    void markPastEnd(VideoFrame& frame) const {
        frame.pastEnd = true;
        frame.cutShort = requestedTime < statedStreamEnd();
    }

    VideoFrame convert(const AVFrame* frame, double time, int maxWidth, int maxHeight) {
        const bool quarterTurn = info.rotation == 90 || info.rotation == 270;
        const int shownWidth = quarterTurn ? frame->height : frame->width;
        const int shownHeight = quarterTurn ? frame->width : frame->height;
        const auto [fitWidth, fitHeight] = media::fittedSize(shownWidth, shownHeight, maxWidth, maxHeight);
        const int width = quarterTurn ? fitHeight : fitWidth;
        const int height = quarterTurn ? fitWidth : fitHeight;
        Bitmap bitmap;
        try {
            std::vector<std::uint8_t> bytes;
            if (options.picturePool) bytes = options.picturePool->take(static_cast<std::size_t>(width) * height * 3);
            bitmap = scaler.scale(frame, width, height, std::move(bytes));
        } catch (const std::runtime_error&) {
            fail(MediaError::Kind::decodeFailed, "Could not convert the pixel format of %@.");
        }
        return VideoFrame{time, media::rotatedClockwise(std::move(bitmap), info.rotation)};
    }

    std::optional<VideoFrame> frameAt(double seconds, double toleranceBefore, double toleranceAfter, int maxWidth,
                                      int maxHeight) {
        ensureDecoder();
        resetDeadline();
        const double earliest = seconds - std::max(0.0, toleranceBefore);
        windowStart = earliest;
        requestedTime = seconds;
        const double latest = seconds + std::max(0.0, toleranceAfter);

        // Past the known end of the data only its last picture is on screen.
        if (dataEnd && *dataEnd < earliest) {
            VideoFrame frame = convert(lastPicture.get(), lastPictureTime, maxWidth, maxHeight);
            lastPictureDamage.markOn(frame);
            markPastEnd(frame);
            return frame;
        }

        // The frame answering the last request also answers this one when it is inside the window.
        if (hasPrevious && previousClean && previousTime == lastHandledTime && previousTime >= earliest &&
            previousTime <= latest) {
            VideoFrame frame = convert(previous.get(), previousTime, maxWidth, maxHeight);
            previousDamage.markOn(frame);
            return frame;
        }
        if (options.sequentialOnly) {
            if (!canContinueTo(earliest) && !seekToStart()) return std::nullopt;
        } else if (!canContinueTo(earliest)) {
            if (!seekBefore(earliest) && !seekToStart()) return std::nullopt;
        }

        bool backIntoData = false;
        for (int attempt = 1;; ++attempt) {
            VideoFrame frame;
            switch (decodeForward(earliest, latest, maxWidth, maxHeight, frame)) {
            case Outcome::accepted:
                return frame;
            case Outcome::none:
                // A seek that found no data at all landed beyond the end of a cut copy: once, go back
                // to the last keyframe the file holds (else the start) and decode on to the end.
                if (fromStart || backIntoData) return std::nullopt;
                // Packets but no keyframe up to the end: a seek by timestamps (a stream without an
                // index) landed inside the last group of pictures, and an earlier keyframe serves.
                if (packetSinceSeek && !keySeen) break;
                if (packetSinceSeek) return std::nullopt;
                backIntoData = true;
                if (seekToLastKeyframeInData(earliest) || seekToStart()) continue;
                return std::nullopt;
            case Outcome::broken:
                break;
            }
            if (fromStart) return std::nullopt; // cannot happen: every frame from the start is accepted
            ++statistics.seekRetries;
            if (attempt <= mostEarlierSeeks() && seekToEarlierKeyframe(attempt)) continue;
            ++statistics.decodesFromStart;
            if (!seekToStart()) return std::nullopt;
        }
    }
};

VideoFile::VideoFile(const std::string& path, VideoFileOptions options) : state_(std::make_unique<State>()) {
    state_->path = path;
    state_->options = std::move(options);
    state_->open();
}

VideoFile::~VideoFile() = default;
VideoFile::VideoFile(VideoFile&&) noexcept = default;
VideoFile& VideoFile::operator=(VideoFile&&) noexcept = default;

const VideoStreamInfo& VideoFile::info() const { return state_->info; }

double VideoFile::lengthToTheLastPicture(double containerLength, std::optional<double> lastPictureEnd,
                                         double frameRate, double videoStart) {
    if (!lastPictureEnd || !(*lastPictureEnd > 0) || !(frameRate > 0)) return containerLength;
    const double halfFrame = 0.5 / frameRate;
    const double apart = std::fabs(*lastPictureEnd - containerLength);
    // Within half a frame both name the end of the same last picture.
    if (apart <= halfFrame || apart > std::max(0.0, videoStart) + halfFrame) return containerLength;
    return *lastPictureEnd;
}

double VideoFile::videoLength() {
    if (!state_->videoLength) state_->videoLength = state_->measuredVideoLength();
    return *state_->videoLength;
}

double VideoFile::pictureLength() { return state_->measuredPictureLength(videoLength()); }

std::optional<PictureEnds> VideoFile::pictureEnds() {
    if (!state_->pictureEnds) state_->pictureEnds = state_->measuredPictureEnds(videoLength());
    return *state_->pictureEnds;
}

int VideoFile::soundTracks() {
    if (!state_->soundTracks) state_->soundTracks = state_->measuredSoundTracks();
    return *state_->soundTracks;
}

bool VideoFile::soundAboveSilence() { return soundTracks() > 0; }

void VideoFile::startAfresh() { state_->startAfresh(); }

std::optional<VideoFrame> VideoFile::frameAt(double seconds, double toleranceBefore, double toleranceAfter,
                                             int maxWidth, int maxHeight) {
    return state_->frameAt(seconds, toleranceBefore, toleranceAfter, maxWidth, maxHeight);
}

std::optional<double> VideoFile::keyframeBefore(double seconds) const {
    const State& s = *state_;
    if (avformat_index_get_entries_count(s.stream) <= 0) return std::nullopt;
    const int index = av_index_search_timestamp(s.stream, s.streamTimestamp(seconds), AVSEEK_FLAG_BACKWARD);
    if (index < 0) return std::nullopt;
    const AVIndexEntry* entry = avformat_index_get_entry(s.stream, index);
    if (!entry) return std::nullopt;
    return s.secondsOf(entry->timestamp);
}

const VideoDecodeStatistics& VideoFile::statistics() const { return state_->statistics; }

} // namespace veradon
