#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace veradon {

// The language choice of the settings ("settings.language.v1", stored by its raw value). `system`
// follows the language of the desktop session.
enum class AppLanguage {
    system,
    english,
    italian,
    french,
    spanish,
    portugueseBrazil,
    german,
    japanese,
    korean,
    simplifiedChinese,
    arabic,
};

// Every case, in the order of the settings list.
std::span<const AppLanguage> allAppLanguages();

// The raw value, also the case's identifier ("system", "english", ..., "portugueseBrazil").
std::string_view rawValue(AppLanguage language);
// The case of a raw value; none for any other text (compared exactly).
std::optional<AppLanguage> parseAppLanguage(std::string_view raw);

// The code naming the language's translation table ("it", "pt-BR", "zh-Hans"); none for `system`.
std::optional<std::string_view> languageCode(AppLanguage language);
// The locale of the application's windows: the same code; none for `system` (the user's locale).
std::optional<std::string_view> localeIdentifier(AppLanguage language);

// Whether the Language menu offers the choice: the system's language, and each language whose
// translation table holds an entry for every text the programs show (a test compares the tables
// with the texts of the sources). The others stay selectable by their stored value.
bool isOffered(AppLanguage language);

// Keys for L10n::tr: "Use System Language" / "Follow the language selected in macOS.", ...
std::string_view titleKey(AppLanguage language);
std::string_view detailKey(AppLanguage language);

} // namespace veradon
