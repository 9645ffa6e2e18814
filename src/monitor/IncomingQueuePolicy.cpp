/*
 * Computes retry waits from a row's retry count and compares a file with what its row observed.
 */
#include "monitor/IncomingQueuePolicy.hpp"

#include <algorithm>
#include <cmath>

namespace veradon {

double IncomingQueuePolicy::volumeRetryDelay(std::int64_t retryCount) {
    // Negative counts get the first delay. Count 3 gives 15 * 8 = 120 s; count 6 gives 960 s,
    // which the minimum cuts to 900.
    const auto exponent = std::clamp<std::int64_t>(retryCount, 0, 6);
    return std::min(15.0 * std::ldexp(1.0, static_cast<int>(exponent)), 900.0);
}

double IncomingQueuePolicy::identityRetryDelay(std::int64_t retryCount) {
    const auto exponent = std::clamp<std::int64_t>(retryCount, 0, 3);
    return std::min(std::ldexp(1.0, static_cast<int>(exponent)), 8.0);
}

bool IncomingQueuePolicy::identityMatches(const IncomingFileIdentity& identity, const IncomingQueueItem& item) {
    if (!item.identityWasObserved || identity.fileSize != item.fileSize || !item.modifiedAt) return false;
    // Written as a negated "less than" so that a NaN difference also counts as a mismatch.
    if (!(std::fabs(identity.modifiedAt.secondsSince1970() - item.modifiedAt->secondsSince1970()) < 0.001)) return false;
    return identity.volumeIdentifier == item.volumeIdentifier &&
           identity.fileResourceIdentifier == item.fileResourceIdentifier;
}

} // namespace veradon
