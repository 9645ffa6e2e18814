#pragma once

// Scan progress values for the display tests: a phase and the counters a test sets.

#include <functional>
#include <optional>

#include "core/model/progress/ScanProgress.hpp"

namespace veradon::test {

inline ScanProgress progressIn(std::optional<ScanPhase> phase, const std::function<void(ScanProgress&)>& change = {}) {
    ScanProgress progress;
    progress.phase = phase;
    if (change) change(progress);
    return progress;
}

} // namespace veradon::test
