#pragma once

#include <chrono>
#include <optional>

namespace veradon {

// Whether the desktop asks applications to leave out animations, read through the settings portal:
// GNOME's "enable-animations" switched off, or KDE's animation duration factor at 0. Nothing when
// the portal does not answer or holds neither setting.
std::optional<bool> desktopPrefersReducedMotion(std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

} // namespace veradon
