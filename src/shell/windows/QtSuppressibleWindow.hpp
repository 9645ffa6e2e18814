#pragma once

#include <QPointer>
#include <QWindow>

#include "app/session/monitor/SuppressibleWindow.hpp"

namespace veradon::shell {

// The first main window of a background launch as the launch mode hides and reveals it: hiding
// never maps it (or unmaps it again), revealing shows, raises and activates it.
class QtSuppressibleWindow : public SuppressibleWindow {
public:
    explicit QtSuppressibleWindow(QWindow* window) : window_(window) {}
    void hide() override;
    void reveal() override;
    bool wasRevealed() const { return revealed_; }

private:
    QPointer<QWindow> window_;
    bool revealed_ = false;
};

} // namespace veradon::shell
