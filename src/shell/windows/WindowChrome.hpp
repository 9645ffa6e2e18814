#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWindow;

namespace veradon::shell {

// The main windows keep the desktop's own decorations (title bar, borders, moving by the title bar):
// the window managers of this desktop draw them. Only the minimum content sizes are applied, clamped
// to the room the screen's available area leaves once the decorations are drawn, so that a small
// laptop screen (1024×768, or any screen at a large scale factor) still shows the window whole.
struct WindowChrome {
    static constexpr QSize kHelpWindowMinimum{760, 560};
    static constexpr QSize kReviewWindowMinimum{1120, 720};
    // What a window manager's title bar and borders take at least, counted before a window has a
    // frame to measure (and whenever its measured frame is smaller).
    static constexpr QMargins kFrameAllowance{4, 36, 4, 4};

    // The largest window content that fits whole, its frame included, on an available area; an
    // invalid size when the area is unknown.
    static QSize room(const QRect& available, const QMargins& frame);
    // The room on the window's screen now, with its measured frame.
    static QSize room(const QWindow& window);
    static QSize clampedMinimum(QSize minimum, const QRect& available, const QMargins& frame = {});
    // Applies the clamped minimum, grows a smaller window to it and shrinks a larger one to the room.
    static void apply(QWindow& window, QSize minimum);
    // Shrinks a window larger than the room to it: a window of a fixed first size (the settings) on a
    // small screen or at a large scale factor; what no longer fits scrolls inside it.
    static void fit(QWindow& window);
};

} // namespace veradon::shell
