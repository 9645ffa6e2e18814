#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/session/monitor/SuppressibleWindow.hpp"

namespace veradon {

class DefaultsSuite;

// Whether the application was started in the background, and the first main window that such a
// launch keeps hidden until it is revealed (a reopen, or the application bringing a window to the
// front). Decided once per process: from the arguments "--tessalin-monitor-background" and
// "--tessalin-incoming-background", or a background-launch request stored under
// "runtime.incomingBackgroundLaunchRequestedAt.v1" (seconds since 1970) that is less than 60 s old.
// The stored request is removed when read.
//
// Threading: main thread only. The re-hides after 50, 300 and 1300 ms run on Qt timers.
class TessalinLaunchMode {
public:
    static constexpr std::string_view kMonitorBackgroundArgument = "--tessalin-monitor-background";
    static constexpr std::string_view kIncomingBackgroundArgument = "--tessalin-incoming-background";
    static constexpr std::string_view kBackgroundRequestKey = "runtime.incomingBackgroundLaunchRequestedAt.v1";
    // Delays between the first hide and each re-hide.
    static constexpr std::chrono::milliseconds kRehideDelays[] = {std::chrono::milliseconds(50),
                                                                  std::chrono::milliseconds(250),
                                                                  std::chrono::milliseconds(1000)};

    // Evaluates the launch flags (and with them the stored request) from the process arguments and
    // the shared defaults suite. Later calls change nothing.
    static void configureApplicationForLaunch(const std::vector<std::string>& arguments, DefaultsSuite& defaults);
    // True once, for the first main window of a background launch.
    static bool consumeInitialMainWindowSuppression();
    // Hides the window now and again after each re-hide delay while it was not revealed meanwhile.
    static void suppressInitialMainWindow(const std::shared_ptr<SuppressibleWindow>& window);
    static void revealSuppressedMainWindow();

    // The incoming-background decision on its own: the argument, or a fresh stored request (read
    // and removed; `nowSince1970` is the current time). Exposed for tests.
    static bool isIncomingBackgroundLaunch(const std::vector<std::string>& arguments, DefaultsSuite& defaults,
                                           double nowSince1970);
    // Forgets the process-wide decision (tests only).
    static void resetForTesting();

private:
    static void hide(const std::shared_ptr<SuppressibleWindow>& window);
};

} // namespace veradon
