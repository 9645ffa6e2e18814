/*
 * Limits a window's minimum size to the screen's available area and enlarges the window where it
 * is smaller.
 */
#include "shell/WindowChrome.hpp"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace veradon::shell {

QSize WindowChrome::clampedMinimum(QSize minimum, const QRect& available) {
    // Without a screen apply() passes a null rectangle, which leaves the minimum unchanged.
    if (!available.isValid()) return minimum;
    // Each side is limited separately: 1080x820 on 1024x900 gives 1024x820.
    return {std::min(minimum.width(), available.width()), std::min(minimum.height(), available.height())};
}

void WindowChrome::apply(QWindow& window, QSize minimum) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QSize clamped = clampedMinimum(minimum, screen ? screen->availableGeometry() : QRect());
    window.setMinimumSize(clamped);
    window.resize(window.size().expandedTo(clamped));
}

} // namespace veradon::shell
