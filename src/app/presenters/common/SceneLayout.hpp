#pragma once

#include <string>
#include <string_view>

namespace veradon {

// The locale and layout direction every window's content takes from the language setting
// ("settings.language.v1"): Arabic lays out right to left, any other chosen language left to right,
// and the system choice (or a text that names no language) follows the system's language.
struct SceneLayout {
    // The locale name ("ar", "pt-BR", ...); the system's own for the system choice.
    static std::string selectedLocale(std::string_view languageRaw, std::string_view systemLocale);
    static bool isRightToLeft(std::string_view languageRaw, std::string_view systemLocale);
};

} // namespace veradon
