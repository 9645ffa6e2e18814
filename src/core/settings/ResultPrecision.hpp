#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/base/EnumCodec.hpp"
#include "core/model/matching/MatchKind.hpp"

namespace veradon {

// Which match kinds a result shows ("settings.resultPrecision.v1", stored by its raw value).
enum class ResultPrecision { exactOnly, confident, allVisual };

template <>
struct EnumCodec<ResultPrecision> {
    static constexpr std::string_view description = "result precision";
    static constexpr json::EnumName<ResultPrecision> names[] = {
        {ResultPrecision::exactOnly, "exactOnly"},
        {ResultPrecision::confident, "confident"},
        {ResultPrecision::allVisual, "allVisual"},
    };
};

inline constexpr std::array<ResultPrecision, 3> kAllResultPrecisions = {
    ResultPrecision::exactOnly, ResultPrecision::confident, ResultPrecision::allVisual};

// exactOnly: exact; confident: exact and same; allVisual: exact, same and probable. Never different.
bool allows(ResultPrecision precision, MatchKind kind);

// Keys for L10n::tr ("Exact only", "Shows only byte-for-byte duplicate groups.", ...).
std::string_view titleKey(ResultPrecision precision);
std::string_view detailKey(ResultPrecision precision);

} // namespace veradon
