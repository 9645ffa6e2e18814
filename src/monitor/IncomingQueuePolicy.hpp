#pragma once

#include <cstdint>

#include "core/incoming/IncomingFileIdentity.hpp"
#include "core/incoming/IncomingQueueItem.hpp"

namespace veradon {

// The waiting rules of the incoming queue.
namespace IncomingQueuePolicy {

// Seconds a row waits after its volume was unavailable: 15 s doubled per earlier retry, at most 900 s.
double volumeRetryDelay(std::int64_t retryCount);
// Seconds a row waits after its file changed: 1, 2, 4, then 8 s.
double identityRetryDelay(std::int64_t retryCount);
// True when the file still has the identity the row observed: same size, modification time within
// 1 ms, and equal volume and file identifiers (absent equals absent only).
bool identityMatches(const IncomingFileIdentity& identity, const IncomingQueueItem& item);

} // namespace IncomingQueuePolicy

} // namespace veradon
