/*
 * Turns theme colours into the hex text QML takes and finds a theme colour by its name.
 */
#include "app/presenters/common/CendrelTheme.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace veradon {

std::string ThemeColor::argbText() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (const double component : {opacity, red, green, blue}) {
        // Clamping keeps the value within 0 to 255, so both digit lookups stay inside the table.
        // For stroke, opacity 0.09 gives 22.95, rounded to 23, which is written as 17; the whole
        // text is "#17FFFFFF".
        const int value = static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
        text += digits[value / 16];
        text += digits[value % 16];
    }
    return text;
}

namespace CendrelTheme {

ThemeColor named(const std::string& name) {
    // Built once, on the first call. A colour added to the theme must be entered here too, or its
    // name gives textPrimary.
    static const std::map<std::string, ThemeColor> members{
        {"sidebar", sidebar},         {"sidebarRaised", sidebarRaised}, {"panel", panel},
        {"panelRaised", panelRaised}, {"stroke", stroke},               {"shadow", shadow},
        {"blue", blue},               {"cyan", cyan},                   {"green", green},
        {"yellow", yellow},           {"orange", orange},               {"magenta", magenta},
        {"red", red},                 {"textPrimary", textPrimary},     {"textSecondary", textSecondary},
        {"textMuted", textMuted}};
    const auto found = members.find(name);
    return found == members.end() ? textPrimary : found->second;
}

} // namespace CendrelTheme
} // namespace veradon
