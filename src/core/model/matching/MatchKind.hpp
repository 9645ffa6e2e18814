#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/EnumCodec.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// The verdict of a match, strongest first; stored by its case name.
enum class MatchKind { exact, same, probable, different };

template <>
struct EnumCodec<MatchKind> {
    static constexpr std::string_view description = "match kind";
    static constexpr json::EnumName<MatchKind> names[] = {
        {MatchKind::exact, "exact"},
        {MatchKind::same, "same"},
        {MatchKind::probable, "probable"},
        {MatchKind::different, "different"},
    };
};

inline constexpr std::array<MatchKind, 4> kAllMatchKinds = {MatchKind::exact, MatchKind::same, MatchKind::probable,
                                                            MatchKind::different};

// The localized title ("Exact duplicate", "Same video", "Probable match", "Different").
std::string title(MatchKind kind);

} // namespace veradon
