#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/performance/ScanPerformanceSnapshot.hpp"
#include "core/model/fingerprint/VisualFingerprintMode.hpp"

namespace veradon {

// The process-wide scan performance counters. Thread-safe: every operation applies its whole
// change under one mutex, held only for the additions (never while logging).
class ScanPerformanceMonitor {
public:
    // The one instance of the process, created on first use.
    static ScanPerformanceMonitor& shared();

    ScanPerformanceMonitor(const ScanPerformanceMonitor&) = delete;
    ScanPerformanceMonitor& operator=(const ScanPerformanceMonitor&) = delete;

    void reset();
    ScanPerformanceSnapshot currentSnapshot() const;

    void setMetadataWorkerCount(std::int64_t count);
    void recordMetadataCacheHit(const std::optional<std::string>& codec);
    void recordMetadataCacheSkip();
    void recordMetadataExtraction(double duration, const std::optional<std::string>& codec);
    void recordMetadataFailure(double duration);
    void recordExactPrefilter(double duration);
    void recordExactHash(double duration);
    void recordFingerprintCacheHit();
    void recordFingerprint(VisualFingerprintMode mode);
    void recordFrameExtraction(std::int64_t frameCount, double duration);
    void recordDatabaseWrite(std::int64_t operations, std::int64_t batches, double duration);
    void recordPrimaryMetadataAttempt();
    void recordFallbackMetadataAttempt();
    void recordPrimaryFingerprintAttempt();
    void recordFallbackFingerprintAttempt();
    void recordFFmpegBatchFingerprintJob();
    void recordFFmpegSingleFrameJob();

    // Writes one info line to the "ScanPerformance" log category:
    // "<label> metadata=<n> metadataPerSec=<r> frameSeconds=<r> dbSeconds=<r> fallbackRate=<r>".
    void logSummary(std::string_view label) const;
    // The text of that line for a snapshot (six decimals a real).
    static std::string summaryLine(std::string_view label, const ScanPerformanceSnapshot& snapshot);

private:
    ScanPerformanceMonitor() = default;
    // Applies `change` to the snapshot under the lock.
    template <typename Change>
    void mutate(Change&& change);

    mutable std::mutex lock_;
    ScanPerformanceSnapshot snapshot_;
};

} // namespace veradon
