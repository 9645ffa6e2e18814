/*
 * Narrows the folder groups to a search text and turns two stored identifiers into pointers into
 * the group list the caller passes. The look-ups tolerate identifiers that have gone stale and
 * change nothing, while repair and chooseDirectory rewrite the identifiers. For the same groups,
 * selectedEvent returns the same event before and after repair, so repairing never moves what is
 * shown. A returned pointer is good only while the passed vector lives and is not modified.
 */
#include "app/presenters/review/IncomingReviewSelection.hpp"

#include <algorithm>

#include <QLocale>
#include <QString>

namespace veradon {
namespace {

// Only the haystack is lower-cased here, so the needle must already be lower-cased with the same
// locale: "img_2" is found in "IMG_20.mov", but "IMG_2" would not be.
bool contains(const QLocale& locale, const std::string& haystack, const std::string& needle) {
    return locale.toLower(QString::fromStdString(haystack)).toStdString().find(needle) != std::string::npos;
}

// One matching file is enough, and the event is then kept whole, with its matched files that do
// not contain the text.
bool matches(const QLocale& locale, const IncomingDuplicateEvent& event, const std::string& needle) {
    const auto assetMatches = [&](const VideoAsset& asset) {
        // The whole path too: a text that spans folder and name, or a pasted path.
        return contains(locale, asset.displayName(), needle) || contains(locale, asset.folderPath(), needle) ||
               contains(locale, asset.url.path(), needle);
    };
    return assetMatches(event.newAsset) || std::any_of(event.matchedAssets.begin(), event.matchedAssets.end(), assetMatches);
}

const IncomingDirectoryGroup* groupWithID(const std::vector<IncomingDirectoryGroup>& groups,
                                          const std::optional<std::string>& id) {
    if (!id) return nullptr;
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id() == *id; });
    return found == groups.end() ? nullptr : &*found;
}

const IncomingDuplicateEvent* eventWithID(const IncomingDirectoryGroup& group, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    const auto found =
        std::find_if(group.events.begin(), group.events.end(), [&](const auto& e) { return e.id == *id; });
    return found == group.events.end() ? nullptr : &*found;
}

// Accepts null so that the result of a folder look-up can be passed on unchecked.
std::optional<std::string> firstEventID(const IncomingDirectoryGroup* group) {
    if (!group || group->events.empty()) return std::nullopt;
    return group->events.front().id;
}

} // namespace

std::vector<IncomingDirectoryGroup> IncomingReviewSelection::filtered(const std::vector<IncomingDirectoryGroup>& groups,
                                                                      std::string_view searchText) {
    const QString text = QString::fromUtf8(searchText.data(), static_cast<qsizetype>(searchText.size()));
    // The trimmed text serves this test only. Returning here also keeps an empty needle, which
    // every name contains, from reaching the search.
    if (text.trimmed().isEmpty()) return groups;
    const QLocale locale; // made once: a locale is not cheap to make per file name
    const std::string needle = locale.toLower(text).toStdString();
    std::vector<IncomingDirectoryGroup> kept;
    for (const auto& group : groups) {
        IncomingDirectoryGroup reduced{group.folderPath, {}};
        for (const auto& event : group.events) {
            if (matches(locale, event, needle)) reduced.events.push_back(event);
        }
        // Folders left without events are dropped: two folders with 1 and 0 matching events give
        // one group.
        if (!reduced.events.empty()) kept.push_back(std::move(reduced));
    }
    return kept;
}

const IncomingDirectoryGroup* IncomingReviewSelection::selectedDirectory(
    const std::vector<IncomingDirectoryGroup>& groups) const {
    if (const auto* group = groupWithID(groups, directoryID)) return group;
    return groups.empty() ? nullptr : &groups.front();
}

const IncomingDuplicateEvent* IncomingReviewSelection::selectedEvent(
    const std::vector<IncomingDirectoryGroup>& groups) const {
    const auto* group = selectedDirectory(groups);
    if (!group) return nullptr;
    if (const auto* event = eventWithID(*group, eventID)) return event;
    return group->events.empty() ? nullptr : &group->events.front();
}

void IncomingReviewSelection::repair(const std::vector<IncomingDirectoryGroup>& groups) {
    // The folder is settled first, because the event is then looked up in the selected folder
    // alone. With no groups both identifiers end up empty.
    if (!groupWithID(groups, directoryID)) {
        directoryID = groups.empty() ? std::nullopt : std::optional<std::string>(groups.front().id());
    }
    const auto* group = selectedDirectory(groups);
    if (group && eventWithID(*group, eventID)) return;
    eventID = firstEventID(group);
}

void IncomingReviewSelection::chooseDirectory(const std::vector<IncomingDirectoryGroup>& groups,
                                              std::optional<std::string> id) {
    directoryID = std::move(id);
    // The look-up uses the member, as id has been moved from. It has no fallback: an unknown
    // folder clears the event, although selectedDirectory would still return the first folder.
    eventID = firstEventID(groupWithID(groups, directoryID));
}

} // namespace veradon
