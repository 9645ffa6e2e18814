/*
 * Answers questions about a language choice from one constant table with a row per choice. Lookups
 * by enum value share a linear search that falls back to the first row, while parsing a stored
 * text searches the same rows by raw value. The tables are compile-time constants, so the returned
 * span and string views stay valid for the whole program and need no lock.
 */
#include "core/base/AppLanguage.hpp"

#include <array>

namespace veradon {
namespace {

struct LanguageRow {
    AppLanguage language;
    std::string_view raw;
    std::string_view code; // empty for `system`
    std::string_view title;
    std::string_view detail;
    bool offered; // its table holds every text the programs show
};

// The row order becomes the order of the settings list. The size is written out, so removing a row
// without lowering it leaves a blank entry whose empty raw text parseAppLanguage would accept as
// `system`.
constexpr std::array<LanguageRow, 11> kLanguages{{
    {AppLanguage::system, "system", "", "Use System Language", "Follow the language selected in macOS.", true},
    {AppLanguage::english, "english", "en", "English", "Use English for this app.", true},
    {AppLanguage::italian, "italian", "it", "Italian", "Use Italian for this app.", false},
    {AppLanguage::french, "french", "fr", "French", "Use French for this app.", false},
    {AppLanguage::spanish, "spanish", "es", "Spanish", "Use Spanish for this app.", false},
    {AppLanguage::portugueseBrazil, "portugueseBrazil", "pt-BR", "Portuguese (Brazil)",
     "Use Portuguese (Brazil) for this app.", false},
    {AppLanguage::german, "german", "de", "German", "Use German for this app.", false},
    {AppLanguage::japanese, "japanese", "ja", "Japanese", "Use Japanese for this app.", false},
    {AppLanguage::korean, "korean", "ko", "Korean", "Use Korean for this app.", false},
    {AppLanguage::simplifiedChinese, "simplifiedChinese", "zh-Hans", "Simplified Chinese",
     "Use Simplified Chinese for this app.", false},
    {AppLanguage::arabic, "arabic", "ar", "Arabic", "Use Arabic for this app.", false},
}};

constexpr std::array<AppLanguage, kLanguages.size()> kAllLanguages = [] {
    std::array<AppLanguage, kLanguages.size()> all{};
    for (size_t i = 0; i < kLanguages.size(); ++i) all[i] = kLanguages[i].language;
    return all;
}();

const LanguageRow& row(AppLanguage language) {
    for (const auto& entry : kLanguages) {
        if (entry.language == language) return entry;
    }
    // A value outside the table is treated as `system`, so that row must stay first.
    return kLanguages.front();
}

} // namespace

std::span<const AppLanguage> allAppLanguages() { return kAllLanguages; }

std::string_view rawValue(AppLanguage language) { return row(language).raw; }

std::optional<AppLanguage> parseAppLanguage(std::string_view raw) {
    for (const auto& entry : kLanguages) {
        if (entry.raw == raw) return entry.language;
    }
    return std::nullopt;
}

std::optional<std::string_view> languageCode(AppLanguage language) {
    const auto code = row(language).code;
    if (code.empty()) return std::nullopt;
    return code;
}

// `portugueseBrazil` gives "pt-BR" with a hyphen; L10n::localeIdentifier turns it into "pt_BR".
std::optional<std::string_view> localeIdentifier(AppLanguage language) { return languageCode(language); }

// The flag reaches beyond the menu: isCompleteTable in Localization.cpp uses it to decide whether
// a session language may use its table.
bool isOffered(AppLanguage language) { return row(language).offered; }

std::string_view titleKey(AppLanguage language) { return row(language).title; }
std::string_view detailKey(AppLanguage language) { return row(language).detail; }

} // namespace veradon
