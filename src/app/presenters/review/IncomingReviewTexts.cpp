#include "app/presenters/review/IncomingReviewTexts.hpp"

#include <cstdint>

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/model/matching/MatchKind.hpp"

namespace veradon::incoming_review_texts {

std::string directoryRowDetail(const IncomingDirectoryGroup& group) {
    return L10n::format("%d new, %d matched - %@",
                        {group.newFileCount(), group.matchedFileCount(), AppFormatters::fileSize(group.totalNewBytes())});
}

std::string eventRowDetail(const IncomingDuplicateEvent& event) {
    const auto strongest = IncomingDuplicatePolicy::strongestDecision(event);
    const std::string label = strongest ? title(strongest->kind) : L10n::tr("Duplicate");
    // The date is set apart as one run of its own direction: an Arabic date beside an English
    // label would otherwise have its parts reordered with the label's.
    return label + " - \u2068" + AppFormatters::dateTime(event.createdAt) + "\u2069";
}

std::string recommendedTrashButtonTitle(const IncomingDuplicateEvent& event) {
    const auto trash = IncomingDuplicatePolicy::effectiveRecommendedTrashAssets(event);
    if (trash.size() == 1) {
        return trash.front().id == event.newAsset.id ? L10n::tr("Move new file to Trash")
                                                     : L10n::tr("Move recommended to Trash");
    }
    return L10n::plural("Move %d recommended duplicate to Trash", "Move %d recommended duplicates to Trash",
                        static_cast<std::int64_t>(trash.size()));
}

} // namespace veradon::incoming_review_texts
