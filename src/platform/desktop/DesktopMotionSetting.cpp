/*
 * Asks the settings portal over the session bus whether animations are unwanted. The GNOME setting
 * is tried first and decides when it holds a Bool; otherwise the KDE factor is tried. A value of
 * an unexpected type is treated like a missing one.
 */
#include "platform/desktop/DesktopMotionSetting.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <string>

#include "platform/log/Log.hpp"

namespace veradon {
namespace {

// One value of the portal's Settings.Read, which wraps the setting in one more variant.
std::optional<sdbus::Variant> readSetting(sdbus::IProxy& proxy, const std::string& group, const std::string& key,
                                          std::chrono::milliseconds timeout) {
    try {
        auto call = proxy.createMethodCall("org.freedesktop.portal.Settings", "Read");
        call << group << key;
        // sdbus-c++ takes this timeout in microseconds. Each read gets the full time, so at 500 ms
        // the two together may wait about a second.
        auto reply = proxy.callMethod(call, std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
        sdbus::Variant value;
        reply >> value;
        while (value.containsValueOfType<sdbus::Variant>()) value = value.get<sdbus::Variant>();
        // All variant layers are off by now, so the caller can test for the plain type.
        return value;
    } catch (const sdbus::Error&) {
        return std::nullopt; // not set on this desktop
    }
}

} // namespace

std::optional<bool> desktopPrefersReducedMotion(std::chrono::milliseconds timeout) {
    try {
        auto connection = sdbus::createSessionBusConnection();
        auto proxy = sdbus::createProxy(*connection, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop");
        if (auto gnome = readSetting(*proxy, "org.gnome.desktop.interface", "enable-animations", timeout);
            gnome && gnome->containsValueOfType<bool>()) {
            // Inverted, because the setting says that animations are on: false gives true.
            return !gnome->get<bool>();
        }
        if (auto kde = readSetting(*proxy, "org.kde.kdeglobals.KDE", "AnimationDurationFactor", timeout);
            kde && kde->containsValueOfType<double>()) {
            // Only exactly 0 counts; a factor of 0.5 shortens animations but keeps them.
            return kde->get<double>() == 0.0;
        }
    } catch (const sdbus::Error& error) {
        Log::info("Desktop", "The settings portal did not answer: " + error.getMessage());
    }
    return std::nullopt;
}

} // namespace veradon
