#pragma once

#include <chrono>
#include <functional>

namespace veradon {

// The monotonic clock of the scan session's throttles; replaceable so that tests need no sleeps.
using SessionClock = std::function<std::chrono::steady_clock::time_point()>;

inline SessionClock steadySessionClock() {
    return [] { return std::chrono::steady_clock::now(); };
}

} // namespace veradon
