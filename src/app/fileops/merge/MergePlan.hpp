#pragma once

#include <vector>

#include "app/fileops/merge/Coverage.hpp"
#include "app/fileops/merge/MergeOperation.hpp"
#include "app/fileops/merge/TagAction.hpp"

namespace veradon {

// What a merge does: the copies in order, where every source item ends up, which target files take
// over their source twin's tags, and how many copies needed a new name.
struct MergePlan {
    std::vector<MergeOperation> operations;
    std::vector<Coverage> coverage;
    std::vector<TagAction> tagActions;
    int renamedConflictCount = 0;

    // The non-folder items the merge moves into the target.
    int movedFileCount() const {
        int count = 0;
        for (const auto& operation : operations) count += operation.fileCount;
        return count;
    }

    bool operator==(const MergePlan&) const = default;
};

} // namespace veradon
