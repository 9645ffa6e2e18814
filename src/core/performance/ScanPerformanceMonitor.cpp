/*
 * Gathers scan counters in one process-wide snapshot. Each recorder hands a lambda to `mutate`,
 * which runs it under the mutex, so counters that belong together change together. Readers receive
 * a copy, and the summary is formatted and logged from such a copy, without the lock.
 */
#include "core/performance/ScanPerformanceMonitor.hpp"

#include "platform/base/Numbers.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

ScanPerformanceMonitor& ScanPerformanceMonitor::shared() {
    // Initialization of a function-local static is thread-safe, so concurrent first callers get
    // the same instance.
    static ScanPerformanceMonitor instance;
    return instance;
}

// Defined here because only members in this source file instantiate it. The change runs with the
// mutex held and must not call back into this monitor: std::mutex is not recursive, so that would
// deadlock.
template <typename Change>
void ScanPerformanceMonitor::mutate(Change&& change) {
    std::lock_guard guard(lock_);
    change(snapshot_);
}

void ScanPerformanceMonitor::reset() {
    // Clears the worker count and codec counts too, so the worker count has to be set after a
    // reset to survive.
    mutate([](auto& s) { s = ScanPerformanceSnapshot{}; });
}

ScanPerformanceSnapshot ScanPerformanceMonitor::currentSnapshot() const {
    std::lock_guard guard(lock_);
    return snapshot_;
}

void ScanPerformanceMonitor::setMetadataWorkerCount(std::int64_t count) {
    // Assigned rather than added, unlike the counters: the latest value wins.
    mutate([&](auto& s) { s.metadataWorkerCount = count; });
}

// A hit counts as an item but adds no time, so it raises the rate: 10 extractions in 5 s give 2
// per second, and 10 further hits make it 4.
void ScanPerformanceMonitor::recordMetadataCacheHit(const std::optional<std::string>& codec) {
    mutate([&](auto& s) {
        s.metadataItems += 1;
        s.metadataCacheHits += 1;
        // A codec seen for the first time starts at 0 in the map. Items without a codec add no
        // entry, so the codec counts may sum to less than metadataItems.
        if (codec) s.codecCounts[*codec] += 1;
    });
}

// Counts an item with neither time nor codec.
void ScanPerformanceMonitor::recordMetadataCacheSkip() {
    mutate([](auto& s) {
        s.metadataItems += 1;
        s.metadataCacheSkips += 1;
    });
}

void ScanPerformanceMonitor::recordMetadataExtraction(double duration, const std::optional<std::string>& codec) {
    mutate([&](auto& s) {
        s.metadataItems += 1;
        s.metadataExtracted += 1;
        s.metadataSeconds += duration;
        if (codec) s.codecCounts[*codec] += 1;
    });
}

// The time spent on a failed extraction still counts, so failures weigh on the items-per-second
// rate like successes.
void ScanPerformanceMonitor::recordMetadataFailure(double duration) {
    mutate([&](auto& s) {
        s.metadataItems += 1;
        s.metadataFailures += 1;
        s.metadataSeconds += duration;
    });
}

void ScanPerformanceMonitor::recordExactPrefilter(double duration) {
    mutate([&](auto& s) {
        s.exactPrefilterItems += 1;
        s.exactPrefilterSeconds += duration;
    });
}

void ScanPerformanceMonitor::recordExactHash(double duration) {
    mutate([&](auto& s) {
        s.exactHashItems += 1;
        s.exactHashSeconds += duration;
    });
}

void ScanPerformanceMonitor::recordFingerprintCacheHit() {
    // Kept apart from the attempt counters, so cache hits do not affect the fallback rate.
    mutate([](auto& s) { s.fingerprintCacheHits += 1; });
}

void ScanPerformanceMonitor::recordFingerprint(VisualFingerprintMode mode) {
    mutate([&](auto& s) {
        // A value outside the three modes changes no counter.
        switch (mode) {
        case VisualFingerprintMode::probe:
            s.probeFingerprints += 1;
            break;
        case VisualFingerprintMode::fast:
            s.fastFingerprints += 1;
            break;
        case VisualFingerprintMode::verification:
            s.verificationFingerprints += 1;
            break;
        }
    });
}

// One recording is one call, however many frames it yielded; the duration covers the whole call.
void ScanPerformanceMonitor::recordFrameExtraction(std::int64_t frameCount, double duration) {
    mutate([&](auto& s) {
        s.frameExtractionCalls += 1;
        s.frameExtractionFrames += frameCount;
        s.frameExtractionSeconds += duration;
    });
}

// The caller supplies both counts, so a single recording may cover several batches.
void ScanPerformanceMonitor::recordDatabaseWrite(std::int64_t operations, std::int64_t batches, double duration) {
    mutate([&](auto& s) {
        s.databaseWriteOperations += operations;
        s.databaseWriteBatches += batches;
        s.databaseWriteSeconds += duration;
    });
}

void ScanPerformanceMonitor::recordPrimaryMetadataAttempt() {
    mutate([](auto& s) { s.primaryMetadataAttempts += 1; });
}

void ScanPerformanceMonitor::recordFallbackMetadataAttempt() {
    mutate([](auto& s) { s.fallbackMetadataAttempts += 1; });
}

void ScanPerformanceMonitor::recordPrimaryFingerprintAttempt() {
    mutate([](auto& s) { s.primaryFingerprintAttempts += 1; });
}

void ScanPerformanceMonitor::recordFallbackFingerprintAttempt() {
    mutate([](auto& s) { s.fallbackFingerprintAttempts += 1; });
}

void ScanPerformanceMonitor::recordFFmpegBatchFingerprintJob() {
    mutate([](auto& s) { s.ffmpegBatchFingerprintJobs += 1; });
}

void ScanPerformanceMonitor::recordFFmpegSingleFrameJob() {
    mutate([](auto& s) { s.ffmpegSingleFrameJobs += 1; });
}

// Takes the snapshot as an argument and touches no shared state, so it needs no lock; 4 items in 2
// s print as "metadata=4 metadataPerSec=2.000000".
std::string ScanPerformanceMonitor::summaryLine(std::string_view label, const ScanPerformanceSnapshot& s) {
    return std::string(label) + " metadata=" + numbers::decimal(s.metadataItems) +
           " metadataPerSec=" + numbers::fixedDecimal(s.metadataPerSecond(), 6) +
           " frameSeconds=" + numbers::fixedDecimal(s.frameExtractionSeconds, 6) +
           " dbSeconds=" + numbers::fixedDecimal(s.databaseWriteSeconds, 6) +
           " fallbackRate=" + numbers::fixedDecimal(s.fallbackFingerprintRate(), 6);
}

void ScanPerformanceMonitor::logSummary(std::string_view label) const {
    const ScanPerformanceSnapshot snapshot = currentSnapshot();
    Log::info("ScanPerformance", summaryLine(label, snapshot));
}

} // namespace veradon
