/*
 * Decides once whether the first main window starts hidden, and keeps it hidden until it is
 * revealed. configureApplicationForLaunch has to run before consumeInitialMainWindowSuppression,
 * which otherwise returns false. suppressInitialMainWindow hides a window and sets timers that
 * hide it again, and revealSuppressedMainWindow sets the flag that makes those timers do nothing.
 * All of them share one LaunchState without a lock.
 */
#include "app/session/monitor/TessalinLaunchMode.hpp"

#include <algorithm>
#include <optional>

#include <QTimer>

#include "platform/base/Date.hpp"
#include "platform/defaults/DefaultsSuite.hpp"

namespace veradon {

namespace {

struct LaunchState {
    bool configured = false;
    bool shouldSuppressInitialMainWindow = false;
    // Weak, so remembering the window does not keep it alive after its owner lets it go.
    std::weak_ptr<SuppressibleWindow> suppressedMainWindow;
    bool didRevealSuppressedMainWindow = false;
    // Counts suppressions, so that the re-hide timers of an earlier one end.
    unsigned suppression = 0;
};

LaunchState& state() {
    static LaunchState launch;
    return launch;
}

bool contains(const std::vector<std::string>& arguments, std::string_view argument) {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

} // namespace

bool TessalinLaunchMode::isIncomingBackgroundLaunch(const std::vector<std::string>& arguments, DefaultsSuite& defaults,
                                                    double nowSince1970) {
    // The argument decides alone, and a stored request is then neither read nor removed.
    if (contains(arguments, kIncomingBackgroundArgument)) return true;
    const double requestedAt = defaults.real(kBackgroundRequestKey);
    if (requestedAt > 0) {
        defaults.remove(kBackgroundRequestKey);
        // The request is already removed here, so a stale one is used up too. Stored at 1000, it
        // counts at 1059 but no longer at 1060.
        return nowSince1970 - requestedAt < 60;
    }
    return false;
}

void TessalinLaunchMode::configureApplicationForLaunch(const std::vector<std::string>& arguments,
                                                       DefaultsSuite& defaults) {
    LaunchState& launch = state();
    if (launch.configured) return;
    launch.configured = true;
    // Evaluated before the monitor argument is looked at; inside the || below, that argument could
    // skip the call and leave the request stored for a later launch.
    const bool incoming = isIncomingBackgroundLaunch(arguments, defaults, Date::now().secondsSince1970());
    launch.shouldSuppressInitialMainWindow = incoming || contains(arguments, kMonitorBackgroundArgument);
}

bool TessalinLaunchMode::consumeInitialMainWindowSuppression() {
    LaunchState& launch = state();
    if (!launch.shouldSuppressInitialMainWindow) return false;
    launch.shouldSuppressInitialMainWindow = false;
    return true;
}

void TessalinLaunchMode::hide(const std::shared_ptr<SuppressibleWindow>& window) { window->hide(); }

void TessalinLaunchMode::suppressInitialMainWindow(const std::shared_ptr<SuppressibleWindow>& window) {
    LaunchState& launch = state();
    launch.suppressedMainWindow = window;
    launch.didRevealSuppressedMainWindow = false;
    const unsigned suppression = ++launch.suppression;
    hide(window);
    std::weak_ptr<SuppressibleWindow> weak = window;
    std::chrono::milliseconds elapsed{0};
    for (const auto delay : kRehideDelays) {
        // Each timer starts counting now, not when the one before it fires, so the delays are
        // summed.
        elapsed += delay;
        QTimer::singleShot(elapsed, [weak, suppression] {
            LaunchState& current = state();
            const auto target = weak.lock();
            // The number is needed besides the flag: a later suppression clears the revealed flag,
            // which would otherwise let the timers of an earlier one act again.
            if (!target || current.suppression != suppression || current.didRevealSuppressedMainWindow) return;
            // resetForTesting starts the numbers over, so an equal number alone does not prove
            // that this is still the suppressed window.
            if (current.suppressedMainWindow.lock() != target) return;
            hide(target);
        });
    }
}

void TessalinLaunchMode::revealSuppressedMainWindow() {
    LaunchState& launch = state();
    // Set even if the window is gone, and before reveal() runs, so no pending timer hides the
    // window afterwards.
    launch.didRevealSuppressedMainWindow = true;
    if (const auto window = launch.suppressedMainWindow.lock()) window->reveal();
}

void TessalinLaunchMode::resetForTesting() { state() = LaunchState{}; }

} // namespace veradon
