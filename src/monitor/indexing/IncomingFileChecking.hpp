#pragma once

#include <optional>
#include <string>

#include "monitor/indexing/IncrementalScanResult.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// What the queue processor needs of the one-file check (IncrementalScanPipeline); never throws.
class IncomingFileChecking {
public:
    virtual ~IncomingFileChecking() = default;
    // With `persistsResult` the check records its result and ends the attempt's log with
    // `logAttemptCompleted`; without it the caller records the result and logs the line once it has
    // (an attempt whose result could not be recorded did not complete).
    virtual IncrementalScanResult checkIncomingFile(const FileURL& url, bool allowsHeavyWork,
                                                    const std::optional<std::string>& pendingReason,
                                                    bool persistsResult) const = 0;

    // "Incremental attempt completed" with the time since `startUptime` (ProcessInfo::uptime).
    static void logAttemptCompleted(double startUptime);
};

} // namespace veradon
