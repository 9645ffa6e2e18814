/*
 * Turns a copy's metadata into a six-field score and ranks copies by it. `score` fills the fields,
 * the comparison walks them from most to least important, and `best` relies on that comparison.
 * The JSON functions and the hash cover the same six fields, so a new field has to be added in
 * each of these places.
 */
#include "app/cleanup/QualityScore.hpp"

#include "core/base/HashCombine.hpp"
#include "core/model/video/RankingDate.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/text/CaseMapping.hpp"

namespace veradon {

QualityScore QualityScore::score(const VideoAsset& asset) {
    const VideoMetadata& m = asset.metadata;
    QualityScore s;
    // Saturation keeps a huge width times height from overflowing.
    s.pixels = numbers::saturatingMultiply(m.width, m.height);
    s.bitrate = m.bitrate.value_or(0);
    s.codecRank = codecRankOf(m.codec);
    s.frameRate = m.frameRate;
    s.fileSize = m.fileSize;
    if (const auto date = rankingDate(m)) s.modifiedAt = date->secondsSince1970();
    return s;
}

std::int64_t QualityScore::codecRankOf(std::string_view codec) {
    const std::string label = text::lowercased(codec);
    const auto has = [&](std::string_view part) { return label.find(part) != std::string::npos; };
    // The order decides labels that match twice: "MPEG-4 AVC" contains both "avc" and "mpeg" and
    // gets 4, not 2.
    if (has("prores") || has("ap4")) return 6;
    if (has("hevc") || has("hvc1")) return 5;
    if (has("avc") || has("h264")) return 4;
    if (has("vp9")) return 3;
    if (has("mpeg")) return 2;
    return 1;
}

// The first differing field decides alone: 1920 × 1080 is 2,073,600 pixels and beats 1280 × 720
// with 921,600, whatever the bit rates.
bool operator<(const QualityScore& a, const QualityScore& b) {
    if (a.pixels != b.pixels) return a.pixels < b.pixels;
    if (a.bitrate != b.bitrate) return a.bitrate < b.bitrate;
    if (a.codecRank != b.codecRank) return a.codecRank < b.codecRank;
    if (a.frameRate != b.frameRate) return a.frameRate < b.frameRate;
    if (a.fileSize != b.fileSize) return a.fileSize < b.fileSize;
    if (a.modifiedAt != b.modifiedAt) return a.modifiedAt < b.modifiedAt;
    return false;
}

std::optional<QualityScore> QualityScore::best(std::span<const QualityScore> scores) {
    std::optional<QualityScore> best;
    for (const QualityScore& score : scores) {
        // Strictly less, so a later equal score does not replace the first.
        if (!best || *best < score) best = score;
    }
    return best;
}

void to_json(Json& out, const QualityScore& score) {
    out = Json::object();
    out["pixels"] = score.pixels;
    out["bitrate"] = json::number(score.bitrate);
    out["codecRank"] = score.codecRank;
    out["frameRate"] = json::number(score.frameRate);
    out["fileSize"] = score.fileSize;
    out["modifiedAt"] = json::number(score.modifiedAt);
}

void from_json(const Json& in, QualityScore& score) {
    // Each key is required; a missing one throws, with the fields read before it already assigned.
    score.pixels = json::requireInt(in, "pixels");
    score.bitrate = json::requireDouble(in, "bitrate");
    score.codecRank = json::requireInt(in, "codecRank");
    score.frameRate = json::requireDouble(in, "frameRate");
    score.fileSize = json::requireInt(in, "fileSize");
    score.modifiedAt = json::requireDouble(in, "modifiedAt");
}

} // namespace veradon

std::size_t std::hash<veradon::QualityScore>::operator()(const veradon::QualityScore& s) const noexcept {
    return veradon::hashValues(s.pixels, s.bitrate, s.codecRank, s.frameRate, s.fileSize, s.modifiedAt);
}
