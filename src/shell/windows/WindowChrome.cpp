/*
 * Sizes windows to the screen's available area less their frame. room() does the arithmetic and
 * the other methods bound a minimum or a current size to it; where the room is unknown, sizes pass
 * uncut.
 */
#include "shell/windows/WindowChrome.hpp"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace veradon::shell {

QSize WindowChrome::room(const QRect& available, const QMargins& frame) {
    if (!available.isValid()) return {};
    // Each side counts the larger of measured frame and allowance: with no frame yet, 1024×768
    // leaves 1016×728, which cuts a 1120×720 minimum to 1016×720. The floor of 1 keeps the result
    // valid on a tiny area.
    const int horizontal = std::max(frame.left(), kFrameAllowance.left()) + std::max(frame.right(), kFrameAllowance.right());
    const int vertical = std::max(frame.top(), kFrameAllowance.top()) + std::max(frame.bottom(), kFrameAllowance.bottom());
    return {std::max(1, available.width() - horizontal), std::max(1, available.height() - vertical)};
}

QSize WindowChrome::room(const QWindow& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return room(screen ? screen->availableGeometry() : QRect(), window.frameMargins());
}

QSize WindowChrome::clampedMinimum(QSize minimum, const QRect& available, const QMargins& frame) {
    const QSize fits = room(available, frame);
    return fits.isValid() ? minimum.boundedTo(fits) : minimum;
}

void WindowChrome::apply(QWindow& window, QSize minimum) {
    const QSize fits = room(window);
    const QSize clamped = fits.isValid() ? minimum.boundedTo(fits) : minimum;
    window.setMinimumSize(clamped);
    // The clamped minimum already fits the room, so the cut below cannot undercut it.
    const QSize grown = window.size().expandedTo(clamped);
    window.resize(fits.isValid() ? grown.boundedTo(fits) : grown);
}

void WindowChrome::fit(QWindow& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    window.resize(clampedMinimum(window.size(), screen->availableGeometry(), window.frameMargins()));
}

} // namespace veradon::shell
