#pragma once

#include <optional>
#include <string>

#include "monitor/IncrementalScanResult.hpp"
#include "platform/files/FileURL.hpp"

namespace veradon {

// What the queue processor needs of the one-file check (IncrementalScanPipeline); never throws.
class IncomingFileChecking {
public:
    virtual ~IncomingFileChecking() = default;
    virtual IncrementalScanResult checkIncomingFile(const FileURL& url, bool allowsHeavyWork,
                                                    const std::optional<std::string>& pendingReason,
                                                    bool persistsResult) const = 0;
};

} // namespace veradon
