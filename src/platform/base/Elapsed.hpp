#pragma once

#include <chrono>

namespace veradon {

// The seconds of wall time (monotonic clock) since `start`.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace veradon
