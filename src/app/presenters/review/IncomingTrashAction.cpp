/*
 * Builds the action that waits for confirmation and words the question put to the user. Each
 * factory sets the kind and the members that kind uses, and id, title and message switch on the
 * kind and read only those. The event, file or group is held by value, so later changes to the
 * model's events do not alter a waiting action. File lists are not stored: title and message each
 * ask IncomingDuplicatePolicy again, from the same held data.
 */
#include "app/presenters/review/IncomingTrashAction.hpp"

#include <cstdint>

#include "core/base/Localization.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"

namespace veradon {
namespace {

// The signed count that L10n::plural receives, both to choose the form and to fill %d.
std::int64_t count(const std::vector<VideoAsset>& assets) { return static_cast<std::int64_t>(assets.size()); }

// The name of the file the event keeps, or a general wording when it names none of its files.
std::string keeperName(const IncomingDuplicateEvent& event) {
    // Two cases end in the general wording: no keeper is recommended, or its identifier belongs to
    // none of the event's files.
    const auto keepID = IncomingDuplicatePolicy::effectiveRecommendation(event).keepAssetID;
    if (keepID) {
        for (const auto& asset : event.allAssets()) {
            if (asset.id == *keepID) return asset.displayName();
        }
    }
    return L10n::tr("The recommended keeper");
}

} // namespace

IncomingTrashAction IncomingTrashAction::recommended(IncomingDuplicateEvent event) {
    IncomingTrashAction action;
    action.kind = Kind::recommended;
    action.event = std::move(event);
    return action;
}

// The event is kept beside the file because id() needs both: event "e1" and file "a7" give
// "asset-e1-a7", so the same file under another event is a different action.
IncomingTrashAction IncomingTrashAction::forAsset(VideoAsset asset, IncomingDuplicateEvent event) {
    IncomingTrashAction action;
    action.kind = Kind::asset;
    action.asset = std::move(asset);
    action.event = std::move(event);
    return action;
}

IncomingTrashAction IncomingTrashAction::directoryRecommendedNewFiles(IncomingDirectoryGroup group) {
    IncomingTrashAction action;
    action.kind = Kind::directoryRecommendedNewFiles;
    action.group = std::move(group);
    return action;
}

std::string IncomingTrashAction::id() const {
    switch (kind) {
    case Kind::recommended: return "recommended-" + event.id;
    case Kind::asset: return "asset-" + event.id + "-" + asset.id;
    case Kind::directoryRecommendedNewFiles: return "directory-recommended-" + group.id();
    }
    // The switch covers every kind, so this is reached only by a value outside the enumeration.
    return {};
}

std::string IncomingTrashAction::title() const {
    switch (kind) {
    case Kind::recommended: {
        const auto n = count(IncomingDuplicatePolicy::effectiveRecommendedTrashAssets(event));
        // A single file gets a title without a number. Any other count, zero included, goes
        // through the plural format, so 3 reads "Move 3 recommended duplicates to Trash?" in
        // English.
        return n == 1 ? L10n::tr("Move recommended duplicate to Trash?")
                      : L10n::plural("Move %d recommended duplicate to Trash?", "Move %d recommended duplicates to Trash?", n);
    }
    case Kind::asset: return L10n::tr("Move this file to Trash?");
    case Kind::directoryRecommendedNewFiles:
        return L10n::plural("Move %d recommended new file to Trash?", "Move %d recommended new files to Trash?",
                            count(IncomingDuplicatePolicy::recommendedNewTrashAssets(group)));
    }
    return {};
}

std::string IncomingTrashAction::message() const {
    switch (kind) {
    case Kind::recommended: {
        const auto trash = IncomingDuplicatePolicy::effectiveRecommendedTrashAssets(event);
        // With one file the message can name it; with more, only their number is given.
        if (trash.size() == 1) {
            return L10n::format("%@ will be moved to the macOS Trash. %@ will be kept.",
                                {trash.front().displayName(), keeperName(event)});
        }
        // The count is passed twice: first to choose the form, then in the list as the value of
        // %d, ahead of the keeper's name for %@. The list must keep the order of the placeholders.
        return L10n::plural("%d recommended duplicate will be moved to the Trash. %@ will be kept.",
                            "%d recommended duplicates will be moved to the macOS Trash. %@ will be kept.", count(trash),
                            {count(trash), keeperName(event)});
    }
    case Kind::asset: return L10n::format("%@ will be moved to the macOS Trash.", {asset.displayName()});
    case Kind::directoryRecommendedNewFiles:
    {
        // Counts within the held group only, so events that a search text had removed from it are
        // not included.
        const auto n = count(IncomingDuplicatePolicy::recommendedNewTrashAssets(group));
        return L10n::plural("%d recommended new file listed under %@ will be moved to the Trash. "
                            "Recommended keepers will stay where they are.",
                            "%d recommended new files listed under %@ will be moved to the macOS Trash. "
                            "Recommended keepers will stay where they are.",
                            n, {n, group.displayName()});
    }
    }
    return {};
}

} // namespace veradon
