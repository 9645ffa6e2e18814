#pragma once

#include <optional>

#include "core/model/video/VideoMetadata.hpp"
#include "platform/base/Date.hpp"

namespace veradon {

// How far ahead of the clock a file's date may lie and still count: a day, enough for clocks and
// time zones that disagree by some hours, far below a camera clock that was never set.
inline constexpr double kFutureDateToleranceSeconds = 86400;

// The date that orders which copy to keep rank a copy by: its content modification date, else its
// creation date. None without either, and none when that date lies more than the tolerance after
// `now`: such a copy ranks with the undated ones, behind every dated copy. (A future modification
// date does not fall back to the creation date, which on Linux only tells when the copy was made.)
std::optional<Date> rankingDate(const VideoMetadata& metadata, Date now = Date::now());

} // namespace veradon
