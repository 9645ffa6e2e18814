#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veradon {

// The parts of ffprobe's JSON document (-print_format json -show_format -show_streams) that the
// FFmpeg extractor reads; other members are ignored.

struct FFprobeStream {
    std::optional<std::string> codecName;        // "codec_name"
    std::optional<std::string> codecType;        // "codec_type"
    std::optional<std::int64_t> width;           // "width"
    std::optional<std::int64_t> height;          // "height"
    std::optional<std::string> duration;         // "duration"
    std::optional<std::string> bitRate;          // "bit_rate"
    std::optional<std::string> averageFrameRate; // "avg_frame_rate"
    std::optional<std::string> realFrameRate;    // "r_frame_rate"
    std::optional<std::string> startTime;        // "start_time"

    std::optional<double> durationValue() const;
    std::optional<double> startTimeValue() const;
    std::optional<double> bitRateValue() const;
    // parseRate of the average frame rate, else of the real frame rate, else 0.
    double frameRateValue() const;
};

struct FFprobeFormat {
    std::optional<std::string> duration; // "duration"
    std::optional<std::string> size;     // "size"
    std::optional<std::string> bitRate;  // "bit_rate"
    std::optional<std::string> startTime; // "start_time"

    std::optional<double> durationValue() const;
    std::optional<double> bitRateValue() const;
    std::optional<std::int64_t> sizeValue() const;
    std::optional<double> startTimeValue() const;
};

// A packet listed with -show_entries packet=pts_time,dts_time,duration_time.
struct FFprobePacket {
    std::optional<std::string> presentationTime; // "pts_time"
    std::optional<std::string> decodingTime;     // "dts_time"
    std::optional<std::string> duration;         // "duration_time"
};

struct FFprobeOutput {
    std::vector<FFprobeStream> streams; // "streams", required
    std::optional<FFprobeFormat> format; // "format"
    std::vector<FFprobePacket> packets; // "packets"

    // Decodes the document. A missing "streams" array or a listed member of another JSON type makes
    // the whole document unreadable: throws json::JsonError with a user-readable description.
    static FFprobeOutput decode(std::string_view json);

    // The first stream, in document order, whose codec type is "video".
    const FFprobeStream* firstVideoStream() const;
    // Whether some stream is audio of a codec ffprobe names (one it has no decoder for is listed
    // without a name).
    bool hasSound() const;
    // The streams of `codecType` ("audio", "subtitle") the document lists, with a codec named for
    // the audio ones, as `hasSound` counts them.
    std::int64_t streamCount(std::string_view codecType) const;
    // Seconds from the file's first timestamp to the first video stream's (never negative; 0 when
    // either is unknown): where the video's own timeline starts in the file.
    double videoStart() const;
    // The file's duration (the format's, else the first video stream's), at least 0.
    double duration() const;
    // The latest end of a listed packet's picture (its presentation time, else its decoding time,
    // plus its duration, else one frame at the first video stream's rate), in seconds from the
    // first video stream's start. Nothing when no packet has a time or the stream states no start.
    std::optional<double> lastPictureEnd() const;
};

// A frame rate from an ffprobe rate text ("30000/1001", "25"); nothing for "0/0", a zero
// denominator or a text that is no number.
std::optional<double> parseRate(const std::optional<std::string>& text);

} // namespace veradon
