#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/JsonDateForm.hpp"
#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The technical facts of a video file as the media back end reads them.
struct VideoMetadata {
    double duration = 0;                         // seconds
    std::int64_t width = 0;                      // pixels, display orientation
    std::int64_t height = 0;
    std::string codec;                           // codec label of the first video track
    double frameRate = 0;                        // frames per second
    std::optional<double> bitrate;               // bits per second
    // Whether the file holds an audio stream that decodes; absent on records read before this was
    // asked, and where nothing says.
    std::optional<bool> hasSound;
    // How many of its audio streams hold sound (a track of another language or a commentary
    // counts, a silent track does not), and how many subtitle streams it holds; absent on records
    // read before these were counted, and where nothing says.
    std::optional<std::int64_t> soundTracks;
    std::optional<std::int64_t> subtitleTracks;
    std::int64_t fileSize = 0;                   // bytes
    std::optional<Date> contentModificationDate;
    std::optional<Date> creationDate;

    // "1920x1080", or the localized "Unknown" unless both sides are positive.
    std::string resolutionLabel() const;
    // "2.5 Mbps", or the localized "Unknown" without a positive bit rate.
    std::string bitrateLabel() const;

    bool operator==(const VideoMetadata&) const = default;
};

Json toJson(const VideoMetadata& metadata, JsonDateForm dateForm);
VideoMetadata videoMetadataFromJson(const Json& object, JsonDateForm dateForm); // throws json::JsonError

void to_json(Json& out, const VideoMetadata& metadata);
void from_json(const Json& in, VideoMetadata& metadata);

} // namespace veradon

template <>
struct std::hash<veradon::VideoMetadata> {
    std::size_t operator()(const veradon::VideoMetadata& m) const noexcept;
};
