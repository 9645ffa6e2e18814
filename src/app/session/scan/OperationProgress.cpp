/*
 * Keeps a unit count that one thread can advance while another reads its fraction, clamped to the
 * total on every write.
 */
#include "app/session/scan/OperationProgress.hpp"

#include <algorithm>
#include <cmath>

namespace veradon {

// A total of at least 1 keeps fraction() from dividing by zero. totalUnits_ must stay declared
// before completed_, whose clamp reads it.
OperationProgress::OperationProgress(std::int64_t totalUnits, std::int64_t completedUnits)
    : totalUnits_(std::max<std::int64_t>(totalUnits, 1)),
      completed_(std::clamp<std::int64_t>(completedUnits, 0, totalUnits_)) {}

double OperationProgress::fraction() const {
    return static_cast<double>(completedUnits()) / static_cast<double>(totalUnits_);
}

void OperationProgress::setCompletedUnits(std::int64_t units) {
    completed_.store(std::clamp<std::int64_t>(units, 0, totalUnits_), std::memory_order_relaxed);
}

void OperationProgress::setPortion(std::int64_t base, std::int64_t span, std::int64_t done, std::int64_t total,
                                   std::int64_t whenEmpty) {
    if (total < 1) {
        setCompletedUnits(whenEmpty);
        return;
    }
    // With base 10, span 80, done 1 and total 3, the share of 80 is 26.67, floored to 26, which
    // sets 36 units.
    const double share = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    setCompletedUnits(base + static_cast<std::int64_t>(std::floor(share * static_cast<double>(span))));
}

} // namespace veradon
