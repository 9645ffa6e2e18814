#pragma once

#include <string>
#include <vector>

#include "app/cleanup/CleanupPlan.hpp"
#include "app/presenters/results/RiskBadgeContent.hpp"

namespace veradon {

// What the cleanup bar under the results shows for a plan: the two summary lines, the warning
// badges in their order, and which of its three buttons are enabled.
struct CleanupBarContent {
    std::string filesLine;           // "Files: 3 · Folders: 1"
    std::string detailLine;          // the recoverable size, or the count of groups left without a copy
    bool detailIsWarning = false;    // the detail line names groups that would lose every copy
    std::vector<RiskBadgeContent> badges;
    bool canDeselectAll = false;
    bool canMoveToFolder = false;
    bool canMoveToTrash = false;
    std::string moveToTrashHelp;

    // `isBusy`: work runs that the bar must not start again (see ResultsBusyState).
    static CleanupBarContent make(const CleanupPlan& plan, bool isBusy);

    bool operator==(const CleanupBarContent&) const = default;
};

} // namespace veradon
