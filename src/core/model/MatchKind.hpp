#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Json.hpp"

namespace veradon {

// The verdict of a match, strongest first; stored by its case name.
enum class MatchKind { exact, same, probable, different };

inline constexpr json::EnumName<MatchKind> kMatchKindNames[] = {
    {MatchKind::exact, "exact"},
    {MatchKind::same, "same"},
    {MatchKind::probable, "probable"},
    {MatchKind::different, "different"},
};

inline constexpr std::array<MatchKind, 4> kAllMatchKinds = {MatchKind::exact, MatchKind::same, MatchKind::probable,
                                                            MatchKind::different};

std::string_view rawValue(MatchKind kind);
// Exact, case-sensitive parsing of the stored text.
std::optional<MatchKind> parseMatchKind(std::string_view text);
// The localized title ("Exact duplicate", "Same video", "Probable match", "Different").
std::string title(MatchKind kind);

void to_json(Json& out, MatchKind kind);
void from_json(const Json& in, MatchKind& kind); // unknown text throws json::JsonError

} // namespace veradon
