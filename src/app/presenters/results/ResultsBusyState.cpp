/*
 * Turns the busy flags into cards for the result list. The flags are tested independently, so
 * several cards can be stacked, and an archive operation adds none.
 */
#include "app/presenters/results/ResultsBusyState.hpp"

#include "core/base/Localization.hpp"

namespace veradon {

std::vector<ResultBusyOverlayContent> ResultsBusyState::overlays() const {
    std::vector<ResultBusyOverlayContent> cards;
    // One card covers both preparations, even when both run; unlike the two cleanup cards, it lets
    // clicks through.
    if (isPreparingResultViews || isPreparingProjection) {
        cards.push_back({L10n::tr("Updating results"), L10n::tr("Preparing this result view for a large analysis."), false});
    }
    if (isPreparingTrashSelection) {
        cards.push_back({L10n::tr("Checking selected folders"),
                         L10n::tr("Veradon is verifying the current contents before moving the selected items."), true});
    }
    if (isMovingToTrash) {
        cards.push_back({L10n::tr("Moving selected items"), L10n::tr("Keep Veradon open while the selected items are moved."),
                         true});
    }
    return cards;
}

} // namespace veradon
