/*
 * Gives out the version and build number compiled in as macros, and joins them into one text.
 */
#include "core/base/Version.hpp"

namespace veradon {

std::string_view versionString() { return VERADON_VERSION; }

std::string_view buildNumberString() { return VERADON_BUILD_NUMBER; }

std::string appVersionString() { return appVersionString(versionString(), buildNumberString()); }

std::string appVersionString(std::string_view version, std::string_view buildNumber) {
    std::string text(version);
    if (!buildNumber.empty()) {
        // The space goes in only between two non-empty parts.
        if (!text.empty()) text += ' ';
        text += buildNumber;
    }
    return text;
}

} // namespace veradon
