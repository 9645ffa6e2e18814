#include "app/presenters/review/IncomingReviewTexts.hpp"

#include <cstdint>

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/model/matching/MatchKind.hpp"
#include "platform/base/Numbers.hpp"

namespace veradon::incoming_review_texts {

std::string directoryRowDetail(const IncomingDirectoryGroup& group) {
    return L10n::format("%d new, %d matched - %@",
                        {group.newFileCount(), group.matchedFileCount(), AppFormatters::fileSize(group.totalNewBytes())});
}

std::string eventRowDetail(const IncomingDuplicateEvent& event) {
    const auto strongest = IncomingDuplicatePolicy::strongestDecision(event);
    const std::string label = strongest ? title(strongest->kind) : L10n::tr("Duplicate");
    return label + " - " + AppFormatters::dateTime(event.createdAt);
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

std::string bitrate(const VideoMetadata& metadata) {
    if (!metadata.bitrate || !(*metadata.bitrate > 0)) return L10n::tr("Unknown");
    return numbers::fixedDecimal(*metadata.bitrate / 1'000'000.0, 1) + " Mbps";
}

} // namespace veradon::incoming_review_texts
