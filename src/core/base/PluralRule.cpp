/*
 * Maps a whole count to the plural category that a table's language uses, and reads category names
 * back from table entries. Both are pure functions without shared state.
 */
#include "core/base/PluralRule.hpp"

#include <array>
#include <utility>

namespace veradon {

PluralCategory pluralCategory(std::string_view languageCode, std::int64_t count) {
    // Negating in unsigned arithmetic keeps the smallest int64 defined: it becomes 2^63, where a
    // signed negation would overflow.
    const std::uint64_t n = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    // Only the part before the first '-' chooses the rule: "pt-BR" follows "pt".
    const std::string_view language = languageCode.substr(0, languageCode.find('-'));
    if (language == "ja" || language == "ko" || language == "zh") return PluralCategory::other;
    if (language == "fr" || language == "pt") return n <= 1 ? PluralCategory::one : PluralCategory::other;
    if (language == "ar") {
        // The last two digits decide from 3 up: 103 gives few, 111 many, and 100 to 102 other.
        const std::uint64_t hundreds = n % 100;
        if (n == 0) return PluralCategory::zero;
        if (n == 1) return PluralCategory::one;
        if (n == 2) return PluralCategory::two;
        if (hundreds >= 3 && hundreds <= 10) return PluralCategory::few;
        if (hundreds >= 11) return PluralCategory::many;
        return PluralCategory::other;
    }
    return n == 1 ? PluralCategory::one : PluralCategory::other;
}

std::optional<PluralCategory> parsePluralCategory(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, PluralCategory>, 6> kNames{{
        {"zero", PluralCategory::zero},
        {"one", PluralCategory::one},
        {"two", PluralCategory::two},
        {"few", PluralCategory::few},
        {"many", PluralCategory::many},
        {"other", PluralCategory::other},
    }};
    for (const auto& [text, category] : kNames) {
        if (text == name) return category;
    }
    return std::nullopt;
}

} // namespace veradon
