/*
 * Computes the display name, totals and newest date of a folder's group from its events at each
 * call; nothing is cached, so changed events show at once.
 */
#include "core/incoming/IncomingDirectoryGroup.hpp"

#include <algorithm>

#include "core/base/HashCombine.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

std::string IncomingDirectoryGroup::displayName() const {
    std::string name = FileURL(folderPath, true).lastPathComponent();
    return name.empty() ? folderPath : name;
}

std::int64_t IncomingDirectoryGroup::matchedFileCount() const {
    std::int64_t count = 0;
    for (const auto& event : events) count += static_cast<std::int64_t>(event.matchedAssets.size());
    return count;
}

std::int64_t IncomingDirectoryGroup::totalNewBytes() const {
    std::int64_t total = 0;
    for (const auto& event : events) total = numbers::saturatingAdd(total, event.newAsset.metadata.fileSize);
    return total;
}

Date IncomingDirectoryGroup::newestEventDate() const {
    Date newest = Date::distantPast();
    bool any = false;
    for (const auto& event : events) {
        // The first event's date is taken whatever it is; the distant past stands in only for a
        // group without events.
        if (!any || event.createdAt > newest) newest = event.createdAt;
        any = true;
    }
    return newest;
}

} // namespace veradon

std::size_t std::hash<veradon::IncomingDirectoryGroup>::operator()(const veradon::IncomingDirectoryGroup& g) const noexcept {
    // Hashes the same two fields that the defaulted equality compares, so equal groups hash alike.
    return veradon::hashValues(g.folderPath, g.events);
}
