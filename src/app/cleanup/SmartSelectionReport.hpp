#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace veradon {

// The outcome of Smart Select: the proposed selection and the counters its summary explains.
// A default-constructed report is the empty report.
struct SmartSelectionReport {
    std::set<std::string> selectedAssetIDs;
    std::int64_t selectedBytes = 0;
    std::int64_t groupCount = 0;
    std::int64_t groupedFileCount = 0;
    std::int64_t redundantFileCount = 0;
    std::int64_t exactOrSameGroupCount = 0;
    // The copies left unselected because probable matches alone tie them to their group's keeper
    // (names of one file count once), and the groups that hold any.
    std::int64_t probableGroupCount = 0;
    std::int64_t probableFileCount = 0;
    std::int64_t policySkippedGroupCount = 0;
    // Groups left alone for review (MatchGroup::needsReview), and of them those left for each
    // reason (MatchGroup::reviewReason): a copy the scan ran out of time on, two members judged
    // different videos, no copy known to be intact, no copy with everything the others have.
    std::int64_t reviewGroupCount = 0;
    std::int64_t uncheckedGroupCount = 0;
    std::int64_t disagreeingGroupCount = 0;
    std::int64_t unsoundGroupCount = 0;
    std::int64_t incompleteGroupCount = 0;
    std::int64_t protectedFileCount = 0;
    std::set<std::string> protectedFolderPaths;
    std::int64_t taggedFileCount = 0;
    std::int64_t bundleFileCount = 0;

    bool operator==(const SmartSelectionReport&) const = default;
};

} // namespace veradon
