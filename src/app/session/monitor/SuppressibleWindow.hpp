#pragma once

namespace veradon {

// A main window as the launch mode sees it: the shell implements it over its Qt window.
class SuppressibleWindow {
public:
    virtual ~SuppressibleWindow() = default;
    // Transparent, ignoring the mouse and ordered out.
    virtual void hide() = 0;
    // Opaque, taking the mouse again, raised and activated with its application.
    virtual void reveal() = 0;
};

} // namespace veradon
