#pragma once

#include <functional>

#include "app/session/scan/SessionClock.hpp"
#include "platform/base/Date.hpp"

namespace veradon {

// The clocks a presenter reads: the wall clock for texts about dates ("scanned 5 minutes ago") and
// the steady clock for elapsed times and throttles. Presenters take one at construction; tests pass
// fixed or stepping clocks so that no test sleeps.
struct ViewClock {
    std::function<Date()> now;
    SessionClock steadyNow;

    // The system's clocks.
    static ViewClock system() { return {[] { return Date::now(); }, steadySessionClock()}; }
};

} // namespace veradon
