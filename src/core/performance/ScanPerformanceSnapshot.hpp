#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/base/Json.hpp"

namespace veradon {

// The process-wide scan performance counters at one moment. Durations are seconds.
struct ScanPerformanceSnapshot {
    std::int64_t metadataWorkerCount = 0;
    std::int64_t metadataItems = 0;
    std::int64_t metadataCacheHits = 0;
    std::int64_t metadataCacheSkips = 0;
    std::int64_t metadataExtracted = 0;
    std::int64_t metadataFailures = 0;
    double metadataSeconds = 0;
    std::int64_t exactPrefilterItems = 0;
    double exactPrefilterSeconds = 0;
    std::int64_t exactHashItems = 0;
    double exactHashSeconds = 0;
    std::int64_t fingerprintCacheHits = 0;
    std::int64_t probeFingerprints = 0;
    std::int64_t fastFingerprints = 0;
    std::int64_t verificationFingerprints = 0;
    std::int64_t frameExtractionCalls = 0;
    std::int64_t frameExtractionFrames = 0;
    double frameExtractionSeconds = 0;
    std::int64_t databaseWriteOperations = 0;
    std::int64_t databaseWriteBatches = 0;
    double databaseWriteSeconds = 0;
    std::int64_t primaryMetadataAttempts = 0;
    std::int64_t fallbackMetadataAttempts = 0;
    std::int64_t primaryFingerprintAttempts = 0;
    std::int64_t fallbackFingerprintAttempts = 0;
    std::int64_t ffmpegBatchFingerprintJobs = 0;
    std::int64_t ffmpegSingleFrameJobs = 0;
    std::map<std::string, std::int64_t> codecCounts{}; // files per codec label

    // metadataItems / metadataSeconds, or 0 without extraction time.
    double metadataPerSecond() const;
    // Share of fingerprint builds that fell back to the FFmpeg tools, or 0 without attempts.
    double fallbackFingerprintRate() const;

    bool operator==(const ScanPerformanceSnapshot&) const = default;
};

void to_json(Json& out, const ScanPerformanceSnapshot& snapshot);
void from_json(const Json& in, ScanPerformanceSnapshot& snapshot); // every key required; throws json::JsonError

} // namespace veradon
