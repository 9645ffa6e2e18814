/*
 * Merges a follow-up cleanup report into the one it continues, starting from a copy of the newer
 * so that its id, failure message and alternative selection carry over.
 */
#include "app/session/cleanup/CleanupReport.hpp"

#include <algorithm>

namespace veradon {
namespace {

std::vector<FileURL> joined(std::vector<FileURL> first, const std::vector<FileURL>& second) {
    for (const auto& url : second) {
        if (std::find(first.begin(), first.end(), url) == first.end()) first.push_back(url);
    }
    return first;
}

} // namespace

CleanupReport CleanupReport::including(const std::optional<CleanupReport>& previous) const {
    if (!previous) return *this;
    CleanupReport merged = *this;
    merged.movedCount = previous->movedCount + movedCount;
    // Not added up: 6 of 10 files moved, then the other 4, reads as 10 moved of 10 requested.
    merged.requestedCount = previous->requestedCount;
    merged.movedFolderCount = previous->movedFolderCount + movedFolderCount;
    merged.collectionURLs = joined(previous->collectionURLs, collectionURLs);
    merged.receiptURLs = joined(previous->receiptURLs, receiptURLs);
    return merged;
}

} // namespace veradon
