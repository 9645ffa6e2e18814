/*
 * Turns the session's locale variables into an ordered list of table codes without duplicates. The
 * first non-empty locale variable is the locale; it also decides whether the LANGUAGE list counts,
 * and each chosen entry is then expanded to codes. The list is never empty, since an unset locale
 * ends as "en".
 */
#include "core/base/SessionLanguages.hpp"

#include <algorithm>
#include <cstdlib>

namespace veradon {
namespace {

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::vector<std::string> languagePreferences(const std::string& language, const std::string& locale) {
    std::vector<std::string> entries;
    const bool plainLocale = locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
    if (!language.empty() && !plainLocale) {
        size_t start = 0;
        while (start <= language.size()) {
            // Without a further ':' the end is the text's size, so the last entry is taken too;
            // empty entries, as in "de::fr", are skipped.
            const size_t end = std::min(language.find(':', start), language.size());
            if (end > start) entries.push_back(language.substr(start, end - start));
            start = end + 1;
        }
    }
    if (entries.empty()) entries.push_back(locale);
    return entries;
}

// The table codes one entry may use, most specific first.
std::vector<std::string> tableCodes(std::string entry) {
    // Cuts the encoding and modifier: "de_DE@euro" becomes "de_DE", which gives "de-DE" and "de".
    entry = entry.substr(0, entry.find_first_of(".@"));
    if (entry.empty() || entry == "C" || entry == "POSIX") return {"en"};
    std::replace(entry.begin(), entry.end(), '_', '-');
    const std::string base = entry.substr(0, entry.find('-'));
    if (base == "zh") {
        const bool traditional = entry == "zh-TW" || entry == "zh-HK" || entry == "zh-MO" || entry == "zh-Hant";
        return {traditional ? "zh-Hant" : "zh-Hans"};
    }
    if (entry == base) return {base};
    return {entry, base};
}

} // namespace

std::vector<std::string> sessionTableCodes() {
    std::string locale = environmentText("LC_ALL");
    if (locale.empty()) locale = environmentText("LC_MESSAGES");
    if (locale.empty()) locale = environmentText("LANG");
    std::vector<std::string> codes;
    for (const auto& entry : languagePreferences(environmentText("LANGUAGE"), locale)) {
        for (auto& code : tableCodes(entry)) {
            // The first place of a code wins: "pt_BR:pt" gives "pt-BR", "pt".
            if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(std::move(code));
        }
    }
    return codes;
}

} // namespace veradon
