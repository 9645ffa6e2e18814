#pragma once

#include <vector>

#include "app/presenters/results/ResultBusyOverlayContent.hpp"

namespace veradon {

// The busy flags the results screen reads from its model and its own projection refresh, and the
// enable rules and busy cards that follow from them.
struct ResultsBusyState {
    bool isPreparingResultViews = false;
    bool isPreparingProjection = false;
    bool isPreparingTrashSelection = false;
    bool isMovingToTrash = false;
    bool isScanArchiveOperationInProgress = false;

    // A cleanup is being prepared or moved: the whole screen takes no input.
    bool isCleanupOperationInProgress() const { return isPreparingTrashSelection || isMovingToTrash; }
    // The cleanup bar starts nothing while any of the five holds.
    bool cleanupBarIsBusy() const {
        return isPreparingResultViews || isPreparingProjection || isPreparingTrashSelection || isMovingToTrash ||
               isScanArchiveOperationInProgress;
    }
    // "Select duplicates" waits for the result views, the projection and any archive work.
    bool canSelectDuplicates() const {
        return !isPreparingResultViews && !isPreparingProjection && !isScanArchiveOperationInProgress;
    }
    // The busy cards over the list, bottom first.
    std::vector<ResultBusyOverlayContent> overlays() const;

    bool operator==(const ResultsBusyState&) const = default;
};

} // namespace veradon
