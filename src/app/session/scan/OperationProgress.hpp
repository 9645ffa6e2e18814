#pragma once

#include <atomic>
#include <cstdint>

namespace veradon {

// The progress of one long operation in whole units out of a fixed total, shared by the worker that
// advances it and the main thread that shows it (through an `OperationProgressMirror`).
//
// Threading: any thread; the units are one atomic value.
class OperationProgress {
public:
    explicit OperationProgress(std::int64_t totalUnits, std::int64_t completedUnits = 0);

    std::int64_t totalUnits() const { return totalUnits_; }
    std::int64_t completedUnits() const { return completed_.load(std::memory_order_relaxed); }
    // The completed share from 0 to 1.
    double fraction() const;

    // Sets the completed units, kept within 0 and the total.
    void setCompletedUnits(std::int64_t units);
    void complete() { setCompletedUnits(totalUnits_); }
    // Sets base + floor(min(done / total, 1) × span) units, or `whenEmpty` when the total is below 1.
    void setPortion(std::int64_t base, std::int64_t span, std::int64_t done, std::int64_t total,
                    std::int64_t whenEmpty);

private:
    const std::int64_t totalUnits_;
    std::atomic<std::int64_t> completed_;
};

} // namespace veradon
