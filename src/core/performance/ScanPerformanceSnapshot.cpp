/*
 * Writes the counters to JSON, reads them back and derives two rates. Two tables pair each key
 * with a pointer to its field, and both directions loop over the same tables, so they cannot drift
 * apart. A new numeric field needs a table entry, or it is silently left out of the JSON. The
 * codec map is handled separately.
 */
#include "core/performance/ScanPerformanceSnapshot.hpp"

namespace veradon {
namespace {

using Snapshot = ScanPerformanceSnapshot;
// A pointer to member fits just one field type, hence separate tables for integers and reals.
struct IntegerKey {
    const char* key;
    std::int64_t Snapshot::*member;
};
struct RealKey {
    const char* key;
    double Snapshot::*member;
};

// Reading requires each of these keys, so renaming or adding one makes JSON written earlier
// unreadable.
constexpr IntegerKey kIntegers[] = {
    {"metadataWorkerCount", &Snapshot::metadataWorkerCount},
    {"metadataItems", &Snapshot::metadataItems},
    {"metadataCacheHits", &Snapshot::metadataCacheHits},
    {"metadataCacheSkips", &Snapshot::metadataCacheSkips},
    {"metadataExtracted", &Snapshot::metadataExtracted},
    {"metadataFailures", &Snapshot::metadataFailures},
    {"exactPrefilterItems", &Snapshot::exactPrefilterItems},
    {"exactHashItems", &Snapshot::exactHashItems},
    {"fingerprintCacheHits", &Snapshot::fingerprintCacheHits},
    {"probeFingerprints", &Snapshot::probeFingerprints},
    {"fastFingerprints", &Snapshot::fastFingerprints},
    {"verificationFingerprints", &Snapshot::verificationFingerprints},
    {"frameExtractionCalls", &Snapshot::frameExtractionCalls},
    {"frameExtractionFrames", &Snapshot::frameExtractionFrames},
    {"databaseWriteOperations", &Snapshot::databaseWriteOperations},
    {"databaseWriteBatches", &Snapshot::databaseWriteBatches},
    {"primaryMetadataAttempts", &Snapshot::primaryMetadataAttempts},
    {"fallbackMetadataAttempts", &Snapshot::fallbackMetadataAttempts},
    {"primaryFingerprintAttempts", &Snapshot::primaryFingerprintAttempts},
    {"fallbackFingerprintAttempts", &Snapshot::fallbackFingerprintAttempts},
    {"ffmpegBatchFingerprintJobs", &Snapshot::ffmpegBatchFingerprintJobs},
    {"ffmpegSingleFrameJobs", &Snapshot::ffmpegSingleFrameJobs},
};

constexpr RealKey kReals[] = {
    {"metadataSeconds", &Snapshot::metadataSeconds},
    {"exactPrefilterSeconds", &Snapshot::exactPrefilterSeconds},
    {"exactHashSeconds", &Snapshot::exactHashSeconds},
    {"frameExtractionSeconds", &Snapshot::frameExtractionSeconds},
    {"databaseWriteSeconds", &Snapshot::databaseWriteSeconds},
};

} // namespace

double ScanPerformanceSnapshot::metadataPerSecond() const {
    // Items include cache hits and skips, which add no time: 30 items over 12 s give 2.5. Zero
    // time gives 0 instead of a division by zero.
    return metadataSeconds > 0 ? static_cast<double>(metadataItems) / metadataSeconds : 0;
}

double ScanPerformanceSnapshot::fallbackFingerprintRate() const {
    // Converted before the addition, so two large counts cannot overflow a 64-bit integer.
    const double total = static_cast<double>(primaryFingerprintAttempts) + static_cast<double>(fallbackFingerprintAttempts);
    // 3 primary and 1 fallback attempts give 1 / 4 = 0.25.
    return total >= 1 ? static_cast<double>(fallbackFingerprintAttempts) / total : 0;
}

void to_json(Json& out, const ScanPerformanceSnapshot& s) {
    out = Json::object();
    for (const auto& entry : kIntegers) out[entry.key] = s.*entry.member;
    for (const auto& entry : kReals) out[entry.key] = json::number(s.*entry.member);
    // Starts as an object so that an empty map is still written as one, which `from_json` demands.
    Json codecs = Json::object();
    for (const auto& [codec, count] : s.codecCounts) codecs[codec] = count;
    out["codecCounts"] = std::move(codecs);
}

void from_json(const Json& in, ScanPerformanceSnapshot& s) {
    // Decodes into a local value, so a throw halfway leaves the caller's snapshot unchanged.
    ScanPerformanceSnapshot decoded;
    for (const auto& entry : kIntegers) decoded.*entry.member = json::requireInt(in, entry.key);
    for (const auto& entry : kReals) decoded.*entry.member = json::requireDouble(in, entry.key);
    const Json& codecs = json::require(in, "codecCounts");
    if (!codecs.is_object()) throw json::JsonError("expected an object for key \"codecCounts\"");
    // Codec names are free-form keys, so they are taken from the object itself instead of a table.
    for (const auto& item : codecs.items()) decoded.codecCounts[item.key()] = json::requireInt(codecs, item.key());
    s = std::move(decoded);
}

} // namespace veradon
