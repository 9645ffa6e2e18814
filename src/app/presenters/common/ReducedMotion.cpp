/*
 * Answers whether motion is reduced: the environment variable is looked up on every call, and the
 * desktop's setting counts only when the variable forces nothing.
 */
#include "app/presenters/common/ReducedMotion.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/desktop/DesktopMotionSetting.hpp"

namespace veradon::reduced_motion {

std::optional<bool> fromEnvironmentValue(const char* value) {
    if (value == nullptr) return std::nullopt;
    const std::string_view text(value);
    if (text == "1") return true;
    if (text == "0") return false;
    return std::nullopt;
}

bool isOn() {
    if (auto forced = fromEnvironmentValue(std::getenv("VERADON_REDUCE_MOTION"))) return *forced;
    // A forced value has returned by now, so the override also spares the desktop query.
    static const bool desktop = desktopPrefersReducedMotion().value_or(false);
    return desktop;
}

} // namespace veradon::reduced_motion
