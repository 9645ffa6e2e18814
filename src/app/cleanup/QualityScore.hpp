#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/model/video/VideoAsset.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The quality ranking of one copy. Scores compare field by field in declaration order; a higher
// score is a better copy: more pixels, then a higher bit rate, a better codec, a higher frame rate,
// a larger file and a newer date.
struct QualityScore {
    std::int64_t pixels = 0;     // width × height (saturated)
    double bitrate = 0;          // bits per second; 0 without one
    std::int64_t codecRank = 0;  // 1 to 6 for a scored copy, see `codecRankOf`
    double frameRate = 0;        // frames per second
    std::int64_t fileSize = 0;   // bytes
    double modifiedAt = 0;       // seconds since 1970 of the `rankingDate`; 0 without one

    static QualityScore score(const VideoAsset& asset);
    // 6 ProRes, 5 HEVC, 4 AVC/H.264, 3 VP9, 2 MPEG, 1 anything else (substring tests on the
    // lower-cased label, in that order).
    static std::int64_t codecRankOf(std::string_view codec);
    // The maximum, the first of equally maximal scores; nothing for an empty list.
    static std::optional<QualityScore> best(std::span<const QualityScore> scores);

    bool operator==(const QualityScore&) const = default;
    friend bool operator<(const QualityScore& a, const QualityScore& b);
    friend bool operator>(const QualityScore& a, const QualityScore& b) { return b < a; }
    friend bool operator<=(const QualityScore& a, const QualityScore& b) { return !(b < a); }
    friend bool operator>=(const QualityScore& a, const QualityScore& b) { return !(a < b); }
};

void to_json(Json& out, const QualityScore& score);
void from_json(const Json& in, QualityScore& score); // throws json::JsonError

} // namespace veradon

template <>
struct std::hash<veradon::QualityScore> {
    std::size_t operator()(const veradon::QualityScore& s) const noexcept;
};
