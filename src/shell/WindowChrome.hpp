#pragma once

#include <QRect>
#include <QSize>

class QWindow;

namespace veradon::shell {

// The main windows keep the desktop's own decorations (title bar, borders, moving by the title bar):
// the window managers of this desktop draw them. Only the minimum content sizes are applied, clamped
// to the screen's available area so that a small laptop screen can still show the window whole.
struct WindowChrome {
    static constexpr QSize kMainWindowMinimum{1080, 820};
    static constexpr QSize kHelpWindowMinimum{760, 560};
    static constexpr QSize kReviewWindowMinimum{1120, 720};

    static QSize clampedMinimum(QSize minimum, const QRect& available);
    // Applies the clamped minimum (and grows a smaller window to it).
    static void apply(QWindow& window, QSize minimum);
};

} // namespace veradon::shell
