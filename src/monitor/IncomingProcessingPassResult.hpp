#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "platform/base/Date.hpp"

namespace veradon {

// What one pass over the incoming queue did.
struct IncomingProcessingPassResult {
    int processedCount = 0;              // rows settled (unique, duplicate, pending, failed)
    int verifiedUniqueCount = 0;
    std::vector<IncomingDuplicateEvent> duplicateEvents; // committed, in order
    int failedCount = 0;
    int deferredCount = 0;               // put back to wait (changed file, unavailable volume, lost race)
    int pendingFullVerificationCount = 0;
    std::optional<std::string> stoppedReason; // why processing cannot go further now
    std::optional<Date> nextAttemptAt;        // when the queue next has due work, as far as known

    bool operator==(const IncomingProcessingPassResult&) const = default;
};

} // namespace veradon
