/*
 * Hashes a library root by combining its fields.
 */
#include "core/model/LibraryRoot.hpp"

#include "core/base/HashCombine.hpp"

std::size_t std::hash<veradon::LibraryRoot>::operator()(const veradon::LibraryRoot& r) const noexcept {
    // Equal roots must hash alike, so pass only fields that equality compares too.
    return veradon::hashValues(r.id, r.bookmarkData, r.displayName, r.path, r.monitorEnabled, r.comparisonEnabled,
                               r.lastEventID, r.lastIndexedAt, r.monitoringChoice, r.eventVolumeID,
                               r.initialReconciliationPending);
}
