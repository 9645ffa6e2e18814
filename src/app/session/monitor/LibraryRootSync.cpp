/*
 * Matches authorized folders to the library roots in the store and writes the difference back.
 * sync() indexes the stored roots by normalized path and by id, picks the matching one for each
 * folder, has libraryRoot() merge the two and upserts the result. forget() is the opposite step,
 * ending the watch on roots whose folder has gone from the list. Paths are normalized before they
 * are compared, since the same folder may be spelled in different ways.
 */
#include "app/session/monitor/LibraryRootSync.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/files/paths/Bookmark.hpp"

namespace veradon {

LibraryRoot LibraryRootSync::libraryRoot(const AuthorizedFolderSource::Folder& folder, const LibraryRoot* existing,
                                         const std::optional<Date>& lastIndexedAt) {
    LibraryRoot root;
    // A root matched by path may carry another id than the folder, and the stored id wins.
    root.id = existing ? existing->id : folder.id;
    root.bookmarkData = folder.bookmarkData;
    root.displayName = folder.displayName;
    root.path = AppSettingsSnapshot::normalizedFolderPath(folder.path);
    // A new root starts out monitored only when an index date comes with it; a known root keeps
    // its flag either way.
    root.monitorEnabled = existing ? existing->monitorEnabled : lastIndexedAt.has_value();
    root.comparisonEnabled = existing ? existing->comparisonEnabled : true;
    root.lastEventID = existing ? existing->lastEventID : std::nullopt;
    // A given date replaces the stored one; without one the stored date stays, so a sync that
    // brings no date does not erase it.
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
    // Both maps point into this vector, so it must stay unchanged while they are in use.
    const std::vector<LibraryRoot> stored = store.libraryRoots();
    // The store keeps one row per normalized path; should two ever normalize alike, the first wins.
    std::map<std::string, const LibraryRoot*> byPath;
    std::map<std::string, const LibraryRoot*> byID;
    for (const auto& root : stored) {
        byPath.emplace(AppSettingsSnapshot::normalizedFolderPath(root.path), &root);
        byID.emplace(root.id, &root);
    }
    // Taken by value because the path is rewritten below; the caller's list keeps its own.
    for (auto folder : folders) {
        // A folder renamed since it was chosen is where its bookmark leads now, as the agent finds it.
        if (const auto resolution = resolveBookmarkData(folder.bookmarkData)) folder.path = resolution->path.string();
        const LibraryRoot* existing = nullptr;
        if (const auto found = byPath.find(AppSettingsSnapshot::normalizedFolderPath(folder.path)); found != byPath.end()) {
            existing = found->second;
        } else if (const auto same = byID.find(folder.id); same != byID.end()) {
            // Its root is still at the old path: the agent moves it when it finds the folder renamed.
            existing = same->second;
            // For a folder moved from /old to /new whose root is still stored at /old, the upsert
            // thus carries /old and the root's existing id.
            folder.path = existing->path;
        }
        store.upsertLibraryRoot(libraryRoot(folder, existing, lastIndexedAt));
    }
    // Runs after the loop so that it sees the roots and index dates just written.
    if (monitorEnabled) store.activateAutomaticallyScannedRoots();
    // Read back because the roots built above hold placeholders in the fields that the upsert does
    // not write.
    return store.libraryRoots();
}

void LibraryRootSync::forget(FingerprintStore& store, const std::vector<AuthorizedFolderSource::Folder>& previous,
                             const std::vector<AuthorizedFolderSource::Folder>& current) {
    // Ids and normalized paths share one set, and either keeps a folder. With 1 at /a and 2 at /b
    // before, and only 3 at /a now, 1 is kept by its path and 2 has left.
    std::set<std::string> kept;
    for (const auto& folder : current) {
        kept.insert(folder.id);
        kept.insert(AppSettingsSnapshot::normalizedFolderPath(folder.path));
    }
    std::vector<const AuthorizedFolderSource::Folder*> left;
    for (const auto& folder : previous) {
        if (!kept.contains(folder.id) && !kept.contains(AppSettingsSnapshot::normalizedFolderPath(folder.path))) {
            left.push_back(&folder);
        }
    }
    if (left.empty()) return;
    for (const auto& root : store.libraryRoots()) {
        const std::string path = AppSettingsSnapshot::normalizedFolderPath(root.path);
        const bool leaving = std::any_of(left.begin(), left.end(), [&](const auto* folder) {
            return folder->id == root.id || AppSettingsSnapshot::normalizedFolderPath(folder->path) == path;
        });
        // A root matched by the id of a folder that left is still spared when it stands at the
        // path of a current folder.
        if (leaving && !kept.contains(path)) store.stopWatchingLibraryRoot(root.id);
    }
}

} // namespace veradon
