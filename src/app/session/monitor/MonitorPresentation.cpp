/*
 * Turns monitor status, per-state counts and duplicate events into display strings and sorted
 * folder groups. The three functions are independent of each other and work from their arguments
 * alone. The strings go through L10n, with counts passed as arguments so that a translation can
 * place them.
 */
#include "app/session/monitor/MonitorPresentation.hpp"

#include <algorithm>

#include "core/base/Localization.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "platform/text/LocalizedText.hpp"

namespace veradon {

std::string MonitorPresentation::statusDescription(const std::optional<MonitorStatus>& status) {
    // The optional is tested first because the probe dereferences it. A status whose process has
    // ended counts as not running, so its remaining fields are not shown.
    if (!status || !status->isProcessAlive()) return L10n::tr("Background monitor is not running.");
    // The outer plural form follows the available folders and the inner one the videos: 1
    // available, 0 unavailable and 2 in preparation give "1 folder available, 0 unavailable, 2
    // videos preparing." in English.
    const std::string parts[] = {
        title(status->state),
        L10n::plural("%d folder available, %d unavailable, %@ preparing.",
                     "%d folders available, %d unavailable, %@ preparing.", status->availableRoots,
                     {status->availableRoots, status->unavailableRoots,
                      L10n::plural("%d video", "%d videos", status->preparationCount)}),
        status->reason.value_or(""),
        status->notificationAuthorization == "denied" ? L10n::tr("Notifications are disabled in macOS settings.")
                                                       : std::string(),
    };
    std::string text;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

std::string MonitorPresentation::queueSummary(const std::map<IncomingProcessingState, std::int32_t>& counts) {
    const auto count = [&](IncomingProcessingState state) -> std::int64_t {
        const auto found = counts.find(state);
        return found == counts.end() ? 0 : found->second;
    };
    using S = IncomingProcessingState;
    // Entries on an unavailable volume count as waiting, and both verified outcomes count as
    // completed. A state missing from the map counts as 0, and the sums are formed in 64 bits.
    return L10n::format("%d waiting, %d metadata checked, %d pending full verification, %d completed.",
                        {count(S::waiting) + count(S::volumeUnavailable), count(S::metadataOnlyDone),
                         count(S::pendingFullVerification), count(S::verifiedDuplicate) + count(S::verifiedUnique)});
}

std::vector<IncomingDirectoryGroup>
MonitorPresentation::directoryGroups(const std::vector<IncomingDuplicateEvent>& events) {
    std::vector<IncomingDirectoryGroup> groups;
    std::map<std::string, std::size_t> indexByFolder;
    for (const auto& event : events) {
        const std::string folder = AppSettingsSnapshot::normalizedFolderPath(event.newAsset.folderPath());
        // An existing folder keeps its index; groups.size() is stored only for a new one, just
        // before its group is appended. The indexes hold only while the groups stay in insertion
        // order, so sorting waits until after this loop.
        const auto [found, inserted] = indexByFolder.emplace(folder, groups.size());
        if (inserted) groups.push_back({folder, {}});
        groups[found->second].events.push_back(event);
    }
    for (auto& group : groups) {
        std::stable_sort(group.events.begin(), group.events.end(),
                         [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        const Date newestA = a.newestEventDate();
        const Date newestB = b.newestEventDate();
        if (newestA != newestB) return newestA > newestB;
        return text::localizedStandardCompare(a.folderPath, b.folderPath) < 0;
    });
    return groups;
}

} // namespace veradon
