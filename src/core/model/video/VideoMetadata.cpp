/*
 * Formats a video's technical facts as labels and carries them to and from JSON. Writer and reader
 * share key names and must change together, and both need the same date form for dates to survive.
 * Absent optional facts are left out and read back as absent, which keeps "not known" distinct
 * from zero or false.
 */
#include "core/model/video/VideoMetadata.hpp"

#include "core/base/AppFormatters.hpp"
#include "core/base/HashCombine.hpp"
#include "core/base/Localization.hpp"
#include "platform/base/Numbers.hpp"

namespace veradon {

std::string VideoMetadata::resolutionLabel() const {
    if (width > 0 && height > 0) return numbers::decimal(width) + "x" + numbers::decimal(height);
    return L10n::tr("Unknown");
}

// Bits are divided by a million and shown with one decimal: 2,500,000 becomes 2.5. An absent, zero
// or negative rate falls through to the last line.
std::string VideoMetadata::bitrateLabel() const {
    // The number in the locale of the window's texts, as sizes and percentages beside it are.
    if (bitrate && *bitrate > 0) return AppFormatters::decimal(*bitrate / 1'000'000.0, 1) + " Mbps";
    return L10n::tr("Unknown");
}

Json toJson(const VideoMetadata& m, JsonDateForm dateForm) {
    Json out = Json::object();
    out["duration"] = json::number(m.duration);
    out["width"] = m.width;
    out["height"] = m.height;
    out["codec"] = m.codec;
    out["frameRate"] = json::number(m.frameRate);
    if (m.bitrate) out["bitrate"] = json::number(*m.bitrate);
    // Tests presence, not the value, so a known false is written too.
    if (m.hasSound) out["hasSound"] = *m.hasSound;
    if (m.soundTracks) out["soundTracks"] = *m.soundTracks;
    if (m.subtitleTracks) out["subtitleTracks"] = *m.subtitleTracks;
    out["fileSize"] = m.fileSize;
    if (m.contentModificationDate) out["contentModificationDate"] = json::date(*m.contentModificationDate, dateForm);
    if (m.creationDate) out["creationDate"] = json::date(*m.creationDate, dateForm);
    return out;
}

VideoMetadata videoMetadataFromJson(const Json& in, JsonDateForm dateForm) {
    VideoMetadata m;
    // A missing duration, size, codec or frame rate throws, while the optional facts below may be
    // absent.
    m.duration = json::requireDouble(in, "duration");
    m.width = json::requireInt(in, "width");
    m.height = json::requireInt(in, "height");
    m.codec = json::requireString(in, "codec");
    m.frameRate = json::requireDouble(in, "frameRate");
    m.bitrate = json::optionalDouble(in, "bitrate");
    m.hasSound = json::optionalBool(in, "hasSound");
    m.soundTracks = json::optionalInt(in, "soundTracks");
    m.subtitleTracks = json::optionalInt(in, "subtitleTracks");
    m.fileSize = json::requireInt(in, "fileSize");
    m.contentModificationDate = json::optionalDate(in, "contentModificationDate", dateForm);
    m.creationDate = json::optionalDate(in, "creationDate", dateForm);
    return m;
}

void to_json(Json& out, const VideoMetadata& metadata) { out = toJson(metadata, JsonDateForm::secondsSince2001); }
void from_json(const Json& in, VideoMetadata& metadata) {
    // Assigned only after the whole object has parsed, so a failure leaves the target unchanged.
    metadata = videoMetadataFromJson(in, JsonDateForm::secondsSince2001);
}

} // namespace veradon

std::size_t std::hash<veradon::VideoMetadata>::operator()(const veradon::VideoMetadata& m) const noexcept {
    // Covers the same fields as equality; a new field left out here would only cause more
    // collisions.
    return veradon::hashValues(m.duration, m.width, m.height, m.codec, m.frameRate, m.bitrate, m.hasSound, m.soundTracks, m.subtitleTracks, m.fileSize,
                               m.contentModificationDate, m.creationDate);
}
