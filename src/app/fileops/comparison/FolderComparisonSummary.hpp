/*
 * Plain tallies of a comparison, all zero until filled in, with the differences summed on request.
 */
#pragma once

#include <cstdint>

namespace veradon {

// Counts and byte totals of a folder comparison.
struct FolderComparisonSummary {
    int equalCount = 0;
    int changedCount = 0;
    int onlyIncomingCount = 0;
    int onlyExistingCount = 0;
    int incomingFileCount = 0;
    int existingFileCount = 0;
    std::int64_t incomingBytes = 0;
    std::int64_t existingBytes = 0;

    // Equal files stay out: 2 changed, 1 only incoming and 3 only existing make 6.
    int differenceCount() const { return changedCount + onlyIncomingCount + onlyExistingCount; }

    bool operator==(const FolderComparisonSummary&) const = default;
};

} // namespace veradon
