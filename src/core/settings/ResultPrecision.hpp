#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/model/MatchKind.hpp"

namespace veradon {

// Which match kinds a result shows ("settings.resultPrecision.v1", stored by its raw value).
enum class ResultPrecision { exactOnly, confident, allVisual };

inline constexpr std::array<ResultPrecision, 3> kAllResultPrecisions = {
    ResultPrecision::exactOnly, ResultPrecision::confident, ResultPrecision::allVisual};

std::string_view rawValue(ResultPrecision precision);
std::optional<ResultPrecision> parseResultPrecision(std::string_view text); // exact, case-sensitive

// exactOnly: exact; confident: exact and same; allVisual: exact, same and probable. Never different.
bool allows(ResultPrecision precision, MatchKind kind);

// Keys for L10n::tr ("Exact only", "Shows only byte-for-byte duplicate groups.", ...).
std::string_view titleKey(ResultPrecision precision);
std::string_view detailKey(ResultPrecision precision);

} // namespace veradon
