/*
 * Turns ffprobe's JSON text into plain structs and answers questions about times, rates and
 * streams from them. `decode` keeps most numbers as the text ffprobe wrote, and the accessors
 * parse them when asked, so an "N/A" blanks one value while a document of the wrong shape fails as
 * a whole. The questions about the video all go through `firstVideoStream`, so they speak of the
 * same stream. Nothing is cached or changed after decoding.
 */
#include "core/media/FFprobeOutput.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/Localization.hpp"
#include "platform/base/Json.hpp"
#include "platform/base/Numbers.hpp"

namespace veradon {
namespace {

// The whole text as a finite double; surrounding spaces, "N/A" and the like give nothing.
std::optional<double> numberValue(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto value = numbers::parseDouble(*text);
    // Infinity and NaN are dropped here so that the sums and comparisons built on these values
    // stay finite.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

FFprobePacket decodePacket(const Json& object) {
    if (!object.is_object()) throw json::JsonError("packet is not an object");
    FFprobePacket packet;
    packet.presentationTime = json::optionalString(object, "pts_time");
    packet.decodingTime = json::optionalString(object, "dts_time");
    packet.duration = json::optionalString(object, "duration_time");
    return packet;
}

FFprobeStream decodeStream(const Json& object) {
    if (!object.is_object()) throw json::JsonError("stream is not an object");
    FFprobeStream stream;
    stream.codecName = json::optionalString(object, "codec_name");
    stream.codecType = json::optionalString(object, "codec_type");
    // ffprobe writes width and height as JSON numbers but durations, rates and start times as
    // quoted text, hence the two kinds of reader.
    stream.width = json::optionalInt(object, "width");
    stream.height = json::optionalInt(object, "height");
    stream.duration = json::optionalString(object, "duration");
    stream.bitRate = json::optionalString(object, "bit_rate");
    stream.averageFrameRate = json::optionalString(object, "avg_frame_rate");
    stream.realFrameRate = json::optionalString(object, "r_frame_rate");
    stream.startTime = json::optionalString(object, "start_time");
    return stream;
}

FFprobeFormat decodeFormat(const Json& object) {
    if (!object.is_object()) throw json::JsonError("format is not an object");
    FFprobeFormat format;
    format.duration = json::optionalString(object, "duration");
    format.size = json::optionalString(object, "size");
    format.bitRate = json::optionalString(object, "bit_rate");
    format.startTime = json::optionalString(object, "start_time");
    return format;
}

} // namespace

std::optional<double> FFprobeStream::durationValue() const { return numberValue(duration); }
std::optional<double> FFprobeStream::bitRateValue() const { return numberValue(bitRate); }
std::optional<double> FFprobeStream::startTimeValue() const { return numberValue(startTime); }

double FFprobeStream::frameRateValue() const {
    // The real rate is asked only when the average one gives nothing, as with "0/0", which ffprobe
    // writes for an unknown rate.
    if (auto rate = parseRate(averageFrameRate)) return *rate;
    if (auto rate = parseRate(realFrameRate)) return *rate;
    return 0;
}

std::optional<double> FFprobeFormat::durationValue() const { return numberValue(duration); }
std::optional<double> FFprobeFormat::bitRateValue() const { return numberValue(bitRate); }
std::optional<double> FFprobeFormat::startTimeValue() const { return numberValue(startTime); }

std::optional<std::int64_t> FFprobeFormat::sizeValue() const {
    if (!size) return std::nullopt;
    // Parsed as an integer, since a double can't hold each whole number above 2^53 exactly.
    return numbers::parseInt64(*size);
}

FFprobeOutput FFprobeOutput::decode(std::string_view text) {
    try {
        const Json document = json::parse(text);
        if (!document.is_object()) throw json::JsonError("document is not an object");
        FFprobeOutput output;
        for (const Json& stream : json::requireArray(document, "streams")) output.streams.push_back(decodeStream(stream));
        // A null "format" is treated like an absent one; the durations and starts taken from it
        // are then unknown and the callers use their fallbacks.
        if (json::has(document, "format") && !document.at("format").is_null()) {
            output.format = decodeFormat(document.at("format"));
        }
        if (json::has(document, "packets") && !document.at("packets").is_null()) {
            for (const Json& packet : json::requireArray(document, "packets")) output.packets.push_back(decodePacket(packet));
        }
        return output;
    } catch (const json::JsonError&) {
        // Replaces the inner message with one for the user. The output is built in a local, so a
        // document that fails halfway leaves no partial result.
        throw json::JsonError(L10n::tr("The data couldn’t be read because it isn’t in the correct format."));
    }
}

// With a stream start of 0.5, a rate of 25 and a packet at 10.46 without a duration, the packet
// lasts 1/25 = 0.04 and the end is 10.46 + 0.04 − 0.5 = 10.0.
std::optional<double> FFprobeOutput::lastPictureEnd() const {
    const FFprobeStream* video = firstVideoStream();
    const std::optional<double> start = video ? video->startTimeValue() : std::nullopt;
    if (!start) return std::nullopt;
    const double rate = video->frameRateValue();
    std::optional<double> end;
    // Packets are listed in decoding order, which can differ from the order of showing, so the
    // latest end is sought over all of them and not read from the last one.
    for (const FFprobePacket& packet : packets) {
        std::optional<double> shown = numberValue(packet.presentationTime);
        if (!shown) shown = numberValue(packet.decodingTime);
        std::optional<double> lasts = numberValue(packet.duration);
        // The check for a rate above 0 avoids a division by zero when the rate is unknown; the
        // packet then counts with no length.
        if (!lasts && rate > 0) lasts = 1.0 / rate;
        if (!shown) continue;
        // Starting from minus infinity lets the first packet's end win even if it is negative.
        end = std::max(end.value_or(-std::numeric_limits<double>::infinity()), *shown + lasts.value_or(0.0) - *start);
    }
    return end;
}

bool FFprobeOutput::hasSound() const {
    return std::any_of(streams.begin(), streams.end(), [](const FFprobeStream& stream) {
        return stream.codecType == "audio" && stream.codecName && !stream.codecName->empty();
    });
}

std::int64_t FFprobeOutput::streamCount(std::string_view codecType) const {
    return std::count_if(streams.begin(), streams.end(), [&](const FFprobeStream& stream) {
        // The name is asked of audio streams only, so a subtitle stream counts without one.
        return stream.codecType == codecType && (codecType != "audio" || (stream.codecName && !stream.codecName->empty()));
    });
}

// The pointer leads into `streams`: it holds while this document lives and the vector is
// unchanged. The choice matches "v:0" on the programs' command lines.
const FFprobeStream* FFprobeOutput::firstVideoStream() const {
    for (const auto& stream : streams) {
        if (stream.codecType == "video") return &stream;
    }
    return nullptr;
}

double FFprobeOutput::videoStart() const {
    const FFprobeStream* video = firstVideoStream();
    if (!video || !format) return 0;
    const auto streamStart = video->startTimeValue();
    const auto fileStart = format->startTimeValue();
    if (!streamStart || !fileStart) return 0;
    // A stream start of 1.4 in a file that starts at 1.0 gives 0.4; a stream that starts before
    // the stated file start gives 0.
    return std::max(0.0, *streamStart - *fileStart);
}

double FFprobeOutput::duration() const {
    std::optional<double> value = format ? format->durationValue() : std::nullopt;
    // Also reached when the format is there but its duration is no number.
    if (!value) {
        if (const FFprobeStream* video = firstVideoStream()) value = video->durationValue();
    }
    return std::max(0.0, value.value_or(0.0));
}

std::optional<double> parseRate(const std::optional<std::string>& text) {
    if (!text || *text == "0/0") return std::nullopt;
    std::vector<std::string_view> pieces;
    std::string_view rest = *text;
    // Splits at the slashes and drops empty pieces. The pieces are views into `text`, so nothing
    // is copied.
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const auto piece = rest.substr(0, slash);
        if (!piece.empty()) pieces.push_back(piece);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    // "30000/1001" gives about 29.97. With a zero denominator the code falls through to reading
    // the whole text, where "25/0" is no number and so gives nothing.
    if (pieces.size() == 2) {
        const auto numerator = numbers::parseDouble(pieces[0]);
        const auto denominator = numbers::parseDouble(pieces[1]);
        if (numerator && denominator && *denominator != 0) {
            const double rate = *numerator / *denominator;
            return std::isfinite(rate) ? std::optional(rate) : std::nullopt;
        }
    }
    // The path for a plain rate such as "25", which has one piece.
    const auto whole = numbers::parseDouble(*text);
    if (!whole || !std::isfinite(*whole)) return std::nullopt;
    return whole;
}

} // namespace veradon
