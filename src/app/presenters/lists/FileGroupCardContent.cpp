#include "app/presenters/lists/FileGroupCardContent.hpp"

#include <algorithm>

#include "core/base/AppFormatters.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

namespace {

// The sentence that says why a group waits for review, before its cautions say which copy lacks
// what; empty when it does not wait.
std::string reviewLine(MatchGroup::ReviewReason reason) {
    switch (reason) {
    case MatchGroup::ReviewReason::none: return {};
    case MatchGroup::ReviewReason::copyRanOutOfTime: return L10n::tr("The scan ran out of time on one of these videos.");
    case MatchGroup::ReviewReason::membersDisagree: return L10n::tr("Some of these videos were found different from each other.");
    case MatchGroup::ReviewReason::noCopyKnownSound: return L10n::tr("No copy is known to be intact.");
    case MatchGroup::ReviewReason::noCopyHoldsAll: return L10n::tr("No copy has everything the others have.");
    }
    return {};
}

} // namespace

FileGroupCardContent FileGroupCardContent::make(const MatchGroup& group, std::int64_t selectedCount) {
    const auto any = [&](MatchKind kind) {
        return std::any_of(group.decisions.begin(), group.decisions.end(),
                           [&](const MatchDecision& decision) { return decision.kind == kind; });
    };
    const bool exact = any(MatchKind::exact);
    // A group that waits for review (members found different from each other, no copy known sound,
    // none holding all the others hold) is no confirmed set, however strong each match.
    const MatchGroup::ReviewReason review = group.reviewReason();
    const bool confirmed = (exact || any(MatchKind::same)) && review == MatchGroup::ReviewReason::none;
    FileGroupCardContent card;
    card.title = group.title();
    card.matchTitle = L10n::tr(exact && confirmed ? "Exact duplicate" : confirmed ? "Same video" : "Needs review");
    card.matchIcon = confirmed ? "checkmark.seal.fill" : "eye.fill";
    card.matchTint = confirmed ? "green" : "orange";
    card.recoverableLine = L10n::format("Up to %@ recoverable", {AppFormatters::fileSize(group.recoverableBytes())});
    std::vector<std::string> cautions = group.keeperCautions();
    if (const std::string why = reviewLine(review); !why.empty()) cautions.insert(cautions.begin(), why);
    for (const std::string& caution : cautions) card.cautionLine += (card.cautionLine.empty() ? "" : " ") + caution;
    card.compareTitle = L10n::tr("Compare");
    // A screen reader tells the groups apart by their first file and kind:
    // "Cacatoès.mp4 and 2 more, Exact duplicate".
    const auto others = static_cast<std::int64_t>(group.assets.size()) - 1;
    const std::string first = group.assets.empty() ? card.title : group.assets.front().displayName();
    card.accessibilityLabel = others > 0 ? L10n::plural("%@ and %d more, %@", "%@ and %d more, %@", others,
                                                        {first, others, card.matchTitle})
                                         : L10n::format("%@, %@", {first, card.matchTitle});
    card.accessibilityValue = L10n::format("%d selected for Trash, %@ match",
                                           {selectedCount, AppFormatters::percent(group.highestConfidence())});
    card.accessibilityHint = L10n::tr("Shows this group in the proof panel.");
    return card;
}

} // namespace veradon
