/*
 * Encodes a queue row as a JSON object and hashes it. Both functions name the fields one by one,
 * so a field added to the struct must be added to each by hand, while the defaulted equality picks
 * it up by itself.
 */
#include "core/incoming/IncomingQueueItem.hpp"

#include "core/base/HashCombine.hpp"

namespace veradon {

void to_json(Json& out, const IncomingQueueItem& i) {
    out = Json::object();
    out["id"] = i.id;
    out["url"] = i.url.absoluteString();
    if (i.rootID) out["rootID"] = *i.rootID;
    out["detectedAt"] = json::date(i.detectedAt);
    if (i.stableAt) out["stableAt"] = json::date(*i.stableAt);
    out["processingState"] = i.processingState;
    out["retryCount"] = i.retryCount;
    out["fileSize"] = i.fileSize;
    if (i.modifiedAt) out["modifiedAt"] = json::date(*i.modifiedAt);
    if (i.volumeIdentifier) out["volumeIdentifier"] = *i.volumeIdentifier;
    if (i.fileResourceIdentifier) out["fileResourceIdentifier"] = *i.fileResourceIdentifier;
    out["identityWasObserved"] = i.identityWasObserved;
    out["revision"] = i.revision;
    if (i.errorMessage) out["errorMessage"] = *i.errorMessage;
}

} // namespace veradon

// Takes in the same fields as equality, including `retryCount`, `stableAt` and `revision`. A row
// changed while it sits in a hashed container can no longer be found there, so take it out before
// changing it.
std::size_t std::hash<veradon::IncomingQueueItem>::operator()(const veradon::IncomingQueueItem& i) const noexcept {
    return veradon::hashValues(i.id, i.url, i.rootID, i.detectedAt, i.stableAt, i.processingState, i.retryCount,
                               i.fileSize, i.modifiedAt, i.volumeIdentifier, i.fileResourceIdentifier,
                               i.identityWasObserved, i.revision, i.errorMessage);
}
