/*
 * Recomputes the minimum when the window, its screen, its visibility or the wanted size changes;
 * each path ends in update(), which signals only a changed result. Without a window or a known
 * room, the wanted size passes uncut.
 */
#include "shell/windows/ScreenFit.hpp"

#include <QScreen>

#include "shell/windows/WindowChrome.hpp"

namespace veradon {

void ScreenFit::setWindow(QQuickWindow* window) {
    if (window_ == window) return;
    if (window_) disconnect(window_, nullptr, this, nullptr);
    window_ = window;
    if (window_) {
        connect(window_, &QWindow::screenChanged, this, &ScreenFit::followScreen);
        // The frame is known once the window manager has drawn it.
        connect(window_, &QWindow::visibleChanged, this, &ScreenFit::update);
    }
    followScreen();
    emit windowChanged();
}

void ScreenFit::setWanted(QSize wanted) {
    if (wanted_ == wanted) return;
    wanted_ = wanted;
    update();
    emit wantedChanged();
}

void ScreenFit::followScreen() {
    // One screen is followed at a time: without this, a screen the window has left would still
    // trigger updates.
    disconnect(screenConnection_);
    if (window_ && window_->screen()) {
        screenConnection_ = connect(window_->screen(), &QScreen::availableGeometryChanged, this, &ScreenFit::update);
    }
    update();
}

void ScreenFit::update() {
    const QSize room = window_ ? shell::WindowChrome::room(*window_) : QSize();
    const QSize fitted = room.isValid() ? wanted_.boundedTo(room) : wanted_;
    if (fitted == minimum_) return;
    minimum_ = fitted;
    emit minimumChanged();
}

} // namespace veradon
