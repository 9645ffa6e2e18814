// The cleanup plan: what a selection of files and whole folders would move.

#include <algorithm>
#include <unordered_set>

#include "app/cleanup/CleanupPlanner.hpp"
#include "core/model/video/FreedBytes.hpp"
#include "core/model/video/ProtectedFolders.hpp"

namespace veradon {

namespace {

// Ties a grouped file to its two normalized paths, so the folder tests further down compare plain
// strings. `asset` points into the caller's groups, so an entry must not outlive them.
struct Entry {
    const VideoAsset* asset;
    std::string filePath;   // normalized path of the file
    std::string folderPath; // normalized path of its folder
};

bool isAtOrInsideAny(std::string_view path, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return cleanup_path::isAtOrInside(path, folder); });
}

// Stricter than the helper above: a path equal to a listed folder does not count, only one below
// it.
bool isInsideAny(std::string_view path, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return cleanup_path::isInside(path, folder); });
}

// The folders without those that lie inside another folder of the list (all normalized).
std::vector<std::string> collapsedFolderPaths(std::vector<std::string> folders) {
    // Shortest first, because a folder is always shorter than what lies inside it and so is
    // already in `kept` when its subfolders come up. "/a/b/c", "/a" and "/a/b" collapse to "/a"; a
    // repeated folder is dropped too.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    std::vector<std::string> kept;
    for (const std::string& folder : folders) {
        if (!isAtOrInsideAny(folder, kept)) kept.push_back(folder);
    }
    return kept;
}

} // namespace

// The order of the steps matters: folders are cleared against protection first, then files are
// sorted into moving and staying, and only then can bytes and groups be judged, since both need
// the complete set of moving IDs.
CleanupPlan CleanupPlanner::cleanupPlan(std::span<const MatchGroup> groups, const std::set<std::string>& selectedAssetIDs,
                                        const std::set<std::string>& selectedFolderPaths,
                                        const std::set<std::string>& protectedFolderPaths, CleanupPathResolver* paths) {
    CleanupPathResolver localPaths;
    CleanupPathResolver& resolver = paths ? *paths : localPaths;

    // One entry per grouped file; a file listed in several groups counts once.
    std::vector<Entry> entries;
    std::unordered_set<std::string> seen;
    for (const MatchGroup& group : groups) {
        for (const VideoAsset& asset : group.assets) {
            // The first listing of an ID wins: its flags, tags and paths stand for the file in the
            // later groups as well.
            if (!seen.insert(asset.id).second) continue;
            entries.push_back({&asset, resolver.normalized(asset.url.path()), resolver.normalized(asset.folderPath())});
        }
    }

    std::set<std::string> protectedFolders;
    for (const std::string& folder : protectedFolderPaths) protectedFolders.insert(resolver.normalized(folder));

    // A folder moves whole only when nothing protected lies at or under it, and it does not lie
    // under a protected folder itself.
    std::vector<std::string> eligible;
    for (const std::string& selected : selectedFolderPaths) {
        const std::string& folder = resolver.normalized(selected);
        // With "/a/b" protected, selecting "/a", "/a/b" or "/a/b/c" is refused, while "/a/bc"
        // passes because containment needs the "/" after the folder.
        const bool holdsProtectedFolder = std::any_of(protectedFolders.begin(), protectedFolders.end(), [&](const std::string& p) {
            return cleanup_path::isAtOrInside(p, folder) || cleanup_path::isInside(folder, p);
        });
        const bool holdsProtectedFile = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.asset->isProtected && cleanup_path::isInside(e.filePath, folder);
        });
        if (!holdsProtectedFolder && !holdsProtectedFile) eligible.push_back(folder);
    }

    CleanupPlan plan;
    plan.folderPaths = std::set<std::string>(eligible.begin(), eligible.end());
    const std::vector<std::string> collapsed = collapsedFolderPaths(eligible);

    std::vector<const Entry*> moving;
    std::unordered_set<std::string> movingIDs;
    for (const Entry& entry : entries) {
        const bool inFolder = isInsideAny(entry.filePath, collapsed);
        // A file that goes along with its folder is not listed again in `assetIDs`, even when it
        // was also selected by itself, so it is not counted as an item of its own.
        const bool individually = !inFolder && selectedAssetIDs.contains(entry.asset->id);
        if (!inFolder && !individually) continue;
        const bool isProtected = entry.asset->isProtected || ProtectedFolders::covers(protectedFolders, entry.folderPath);
        if (isProtected) {
            plan.protectedSkippedCount += 1;
            // Leaving before the ID reaches `movingIDs` makes a protected file count as a copy
            // that stays when the groups are judged below.
            continue;
        }
        moving.push_back(&entry);
        movingIDs.insert(entry.asset->id);
        if (individually) plan.assetIDs.insert(entry.asset->id);
        if (!entry.asset->finderTags.empty()) plan.taggedAssetCount += 1;
        if (entry.asset->bundleContext) plan.bundleAssetCount += 1;
    }
    plan.affectedAssetIDs = std::set<std::string>(movingIDs.begin(), movingIDs.end());
    // A file frees its size once, and only when every one of its names moves.
    FreedBytes freed;
    // Staying files are passed in as well, since a name that stays is what keeps a shared file's
    // size from being freed.
    for (const Entry& entry : entries) freed.add(*entry.asset, movingIDs.contains(entry.asset->id));
    plan.recoverableBytes = freed.total();

    // Goes through the groups rather than the entries, because a moving file listed in two groups
    // affects both.
    for (const MatchGroup& group : groups) {
        const bool affected = std::any_of(group.assets.begin(), group.assets.end(),
                                          [&](const VideoAsset& asset) { return movingIDs.contains(asset.id); });
        // Also skips a group without files, for which the `all_of` below would be true and report
        // a loss.
        if (!affected) continue;
        plan.affectedGroupCount += 1;
        const bool losesEveryCopy = std::all_of(group.assets.begin(), group.assets.end(),
                                                 [&](const VideoAsset& asset) { return movingIDs.contains(asset.id); });
        // One ID here is enough to make `isSafeToMove` false. Of three copies, moving two leaves
        // the group out; moving all three puts it in.
        if (losesEveryCopy) plan.groupsWithoutRemainingCopies.insert(group.id);
    }
    return plan;
}

} // namespace veradon
