#pragma once

#include <array>
#include <string>

namespace veradon {

// One colour of the main window's theme: sRGB components and opacity, each 0 to 1.
struct ThemeColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    // "#AARRGGBB", the form QML colours take.
    std::string argbText() const;
    bool operator==(const ThemeColor&) const = default;
};

// The dark theme of the main window: fixed colours and the window's radial background gradient.
namespace CendrelTheme {
inline constexpr ThemeColor sidebar{0.030, 0.066, 0.102};
inline constexpr ThemeColor sidebarRaised{0.058, 0.110, 0.161};
inline constexpr ThemeColor panel{0.046, 0.085, 0.128};
inline constexpr ThemeColor panelRaised{0.072, 0.126, 0.185};
inline constexpr ThemeColor stroke{1, 1, 1, 0.09};
inline constexpr ThemeColor shadow{0, 0, 0, 0.34};
inline constexpr ThemeColor blue{0.145, 0.498, 0.980};
inline constexpr ThemeColor cyan{0.086, 0.906, 0.921};
inline constexpr ThemeColor green{0.235, 0.930, 0.455};
inline constexpr ThemeColor yellow{0.996, 0.896, 0.235};
inline constexpr ThemeColor orange{0.996, 0.537, 0.127};
inline constexpr ThemeColor magenta{0.788, 0.300, 0.962};
inline constexpr ThemeColor red{0.988, 0.332, 0.339};
inline constexpr ThemeColor textPrimary{1, 1, 1, 0.95};
inline constexpr ThemeColor textSecondary{1, 1, 1, 0.72};
inline constexpr ThemeColor textMuted{1, 1, 1, 0.52};

// The window background while no results show: centred, from radius 120 to radius 1200 points,
// through these colours from the centre out.
inline constexpr double backgroundInnerRadius = 120;
inline constexpr double backgroundOuterRadius = 1200;
inline constexpr std::array<ThemeColor, 3> backgroundStops{
    ThemeColor{0.050, 0.320, 0.290}, ThemeColor{0.026, 0.118, 0.178}, ThemeColor{0.010, 0.040, 0.085}};

// The member named so ("cyan", "textMuted", ...); textPrimary for an unknown name.
ThemeColor named(const std::string& name);
} // namespace CendrelTheme

} // namespace veradon
