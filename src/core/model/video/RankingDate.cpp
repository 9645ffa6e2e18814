/*
 * Picks one date, then drops it when too far ahead: 86400 seconds after now still counts, 86401
 * does not.
 */
#include "core/model/video/RankingDate.hpp"

namespace veradon {

std::optional<Date> rankingDate(const VideoMetadata& metadata, Date now) {
    const std::optional<Date> date =
        metadata.contentModificationDate ? metadata.contentModificationDate : metadata.creationDate;
    if (date && date->secondsSince(now) > kFutureDateToleranceSeconds) return std::nullopt;
    return date;
}

} // namespace veradon
