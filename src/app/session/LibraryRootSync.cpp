/*
 * Brings the stored library roots in line with the authorized folders. sync reads the stored rows
 * once, pairs them with folders by normalized path and upserts one merged row per folder; it
 * removes no row whose folder is gone. The rows are read again at the end, so the caller gets them
 * as the store now holds them.
 */
#include "app/session/LibraryRootSync.hpp"

#include <map>

#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/store/FingerprintStore.hpp"

namespace veradon {

LibraryRoot LibraryRootSync::libraryRoot(const AuthorizedFolderSource::Folder& folder, const LibraryRoot* existing,
                                         const std::optional<Date>& lastIndexedAt) {
    LibraryRoot root;
    // A folder authorized again under a new id keeps the id of its stored row.
    root.id = existing ? existing->id : folder.id;
    root.bookmarkData = folder.bookmarkData;
    root.displayName = folder.displayName;
    root.path = AppSettingsSnapshot::normalizedFolderPath(folder.path);
    // A new root starts monitored only when an index date comes with it; a stored root keeps its
    // setting.
    root.monitorEnabled = existing ? existing->monitorEnabled : lastIndexedAt.has_value();
    root.comparisonEnabled = existing ? existing->comparisonEnabled : true;
    root.lastEventID = existing ? existing->lastEventID : std::nullopt;
    // A given date replaces the stored one, while no date leaves the stored one standing.
    root.lastIndexedAt = lastIndexedAt ? lastIndexedAt : (existing ? existing->lastIndexedAt : std::nullopt);
    // Not written by the upsert: the stored choice, volume and reconciliation flag stay.
    root.monitoringChoice = LibraryMonitoringChoice::automatic;
    root.eventVolumeID = std::nullopt;
    root.initialReconciliationPending = true;
    return root;
}

std::vector<LibraryRoot> LibraryRootSync::sync(FingerprintStore& store,
                                               const std::vector<AuthorizedFolderSource::Folder>& folders,
                                               const std::optional<Date>& lastIndexedAt, bool monitorEnabled) {
    const std::vector<LibraryRoot> stored = store.libraryRoots();
    // The store keeps one row per normalized path; should two ever normalize alike, the first wins.
    std::map<std::string, const LibraryRoot*> byPath;
    // The map points into stored, which must stay unchanged until the loop below ends.
    for (const auto& root : stored) byPath.emplace(AppSettingsSnapshot::normalizedFolderPath(root.path), &root);
    for (const auto& folder : folders) {
        const auto found = byPath.find(AppSettingsSnapshot::normalizedFolderPath(folder.path));
        store.upsertLibraryRoot(libraryRoot(folder, found == byPath.end() ? nullptr : found->second, lastIndexedAt));
    }
    // After the upserts, so that roots added by this call can be activated too.
    if (monitorEnabled) store.activateAutomaticallyScannedRoots();
    return store.libraryRoots();
}

} // namespace veradon
