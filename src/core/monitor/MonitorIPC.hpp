#pragma once

#include <string>

namespace veradon {

// The notification names the application and the monitor agent exchange, posted without payload
// on the session's distributed notification center.
struct MonitorIPC {
    // Application to agent: read commands and settings again.
    static const std::string wake;
    // Agent to application: the status has changed (the application posts it too after changing
    // incoming events itself).
    static const std::string changed;
    // Inside the application only: open a main window on a review request.
    static const std::string openReview;

    // Posts the name for immediate delivery; without a session bus nothing happens.
    static void post(const std::string& name);
};

} // namespace veradon
