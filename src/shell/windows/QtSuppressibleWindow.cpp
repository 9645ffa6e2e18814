/*
 * Once revealed, the window can no longer be hidden here; a window already destroyed is left
 * alone.
 */
#include "shell/windows/QtSuppressibleWindow.hpp"

namespace veradon::shell {

void QtSuppressibleWindow::hide() {
    if (window_ && !revealed_) window_->hide();
}

void QtSuppressibleWindow::reveal() {
    revealed_ = true;
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

} // namespace veradon::shell
