#pragma once

#include <string>

namespace veradon {

// The monitor agent's login item as the scan session model drives it: registration follows the
// monitor switch, and a registered agent that is not running is started again.
class LoginItemControlling {
public:
    virtual ~LoginItemControlling() = default;
    // Registers (true) or unregisters (false) the agent's login item; throws a std::exception with a
    // user-readable description when that fails.
    virtual void setMonitorEnabled(bool enabled) = 0;
    // Starts the agent when its login item is enabled and it is not running; never fails.
    virtual void resumeRegisteredMonitor() = 0;
    // The registration state for the settings window: "Not registered", "Enabled", "Unavailable", ...
    virtual std::string statusDescription() const = 0;
};

} // namespace veradon
