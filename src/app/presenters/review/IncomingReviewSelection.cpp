#include "app/presenters/review/IncomingReviewSelection.hpp"

#include <algorithm>

#include <QLocale>
#include <QString>

namespace veradon {
namespace {

std::string lowered(const std::string& text) {
    return QLocale().toLower(QString::fromStdString(text)).toStdString();
}

bool contains(const std::string& haystack, const std::string& needle) {
    return lowered(haystack).find(needle) != std::string::npos;
}

bool matches(const IncomingDuplicateEvent& event, const std::string& needle) {
    if (contains(event.newAsset.displayName(), needle) || contains(event.newAsset.folderPath(), needle)) return true;
    return std::any_of(event.matchedAssets.begin(), event.matchedAssets.end(), [&](const VideoAsset& asset) {
        return contains(asset.displayName(), needle) || contains(asset.folderPath(), needle);
    });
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

std::optional<std::string> firstEventID(const IncomingDirectoryGroup* group) {
    if (!group || group->events.empty()) return std::nullopt;
    return group->events.front().id;
}

} // namespace

std::vector<IncomingDirectoryGroup> IncomingReviewSelection::filtered(const std::vector<IncomingDirectoryGroup>& groups,
                                                                      std::string_view searchText) {
    const QString text = QString::fromUtf8(searchText.data(), static_cast<qsizetype>(searchText.size()));
    if (text.trimmed().isEmpty()) return groups;
    const std::string needle = QLocale().toLower(text).toStdString();
    std::vector<IncomingDirectoryGroup> kept;
    for (const auto& group : groups) {
        IncomingDirectoryGroup reduced{group.folderPath, {}};
        for (const auto& event : group.events) {
            if (matches(event, needle)) reduced.events.push_back(event);
        }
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
    eventID = firstEventID(groupWithID(groups, directoryID));
}

} // namespace veradon
