#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veradon {

// The plural categories a counted text may have a form for; every language has `other`.
enum class PluralCategory { zero, one, two, few, many, other };

// The category of a whole count in the language of a translation table ("en", "it", "pt-BR",
// "zh-Hans", ...), after the common plural rules for whole numbers: English, Italian, German and
// Spanish tell one from other; French and Portuguese count 0 and 1 as one; Japanese, Korean and
// Chinese have other only; Arabic has all six. A language not listed follows English. The sign of
// the count is ignored.
PluralCategory pluralCategory(std::string_view languageCode, std::int64_t count);

// The category named in a table ("zero", "one", "two", "few", "many", "other"); none for any other text.
std::optional<PluralCategory> parsePluralCategory(std::string_view name);

} // namespace veradon
