/*
 * Hashes the same four fields that equality compares, the sort by its raw text, so equal keys hash
 * alike.
 */
#include "app/cleanup/CleanupResultsProjectionRequestKey.hpp"

#include "core/base/HashCombine.hpp"

std::size_t std::hash<veradon::CleanupResultsProjectionRequestKey>::operator()(
    const veradon::CleanupResultsProjectionRequestKey& key) const noexcept {
    return veradon::hashValues(key.revision, key.query, std::string(veradon::cleanup_sort::rawValue(key.sort)), key.selectedOnly);
}
