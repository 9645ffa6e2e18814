#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

class DefaultsSuite;

// The one rule that decides whether a file or folder lies where the system itself put removed
// copies, so that such copies never come back as scan results:
//  - a recycle folder: a path component ".Trash", ".Trashes", "#recycle", "@Recycle" or "RECYCLER"
//    (exact, case-sensitive) or "$RECYCLE.BIN" (in any letter case, as Windows compares it), or, on
//    this platform, a freedesktop.org trash: the home trash <data home>/Trash and the per-volume
//    trash folders ".Trash-<uid>" (any component ".Trash-" followed by digits only);
//  - a registered collection folder: the shared defaults key "cleanup.collectionPaths.v1" holds
//    canonical folder paths, sorted, without duplicates;
//  - a folder marked by the cleanup's receipt ".veradon-cleanup.json" (directly inside it), or
//    anything below one.
// Canonical paths are standardized with symbolic links resolved (as far as the path exists).
//
// Threading: the type-level functions may be called from any thread; a Matcher is used by one
// thread at a time (each caller makes its own).
class CleanupScanExclusions {
public:
    static constexpr std::string_view kCollectionPathsKey = "cleanup.collectionPaths.v1";
    static constexpr std::string_view kMarkerFileName = ".veradon-cleanup.json";

    // A matcher over a list of collection paths, with a cache of marker answers per folder.
    class Matcher {
    public:
        // Over the registered collection paths of the shared defaults.
        Matcher();
        explicit Matcher(std::vector<std::string> paths);

        const std::vector<std::string>& paths() const { return paths_; }
        // True when the URL lies in a recycle folder, a listed folder, or a marked folder (the URL
        // itself or one of its ancestors below "/"). Every folder walked for the marker test is
        // cached with the final answer, so later files in the same folders cost one lookup.
        bool contains(const FileURL& url);

    private:
        struct Resolved {
            std::string canonicalPath;
            bool isRegularFile = false; // the item itself, not followed through a link
        };
        Resolved resolve(const FileURL& url);

        std::vector<std::string> paths_;
        std::string homeTrash_;
        std::string homeTrashCanonical_;
        std::unordered_map<std::string, bool> ancestorResults_;
        std::unordered_map<std::string, std::string> canonicalFolders_; // folder path -> canonical path
    };

    // True when the URL lies in a recycle folder or in one of the given folders (no marker test).
    static bool contains(const FileURL& url, const std::vector<std::string>& paths);
    // A fresh matcher over the registered paths, or the URL itself (not canonicalized) is marked.
    static bool containsIncludingCollectionMarkers(const FileURL& url);
    // The URLs that a fresh matcher over the registered paths does not contain, in the given order.
    static std::vector<FileURL> eligibleURLs(const std::vector<FileURL>& urls);
    // Adds the folder's canonical path to "cleanup.collectionPaths.v1" of `defaults` (sorted, no
    // duplicates). Serialized within the process by a lock and across processes by the suite's
    // file lock; never fails (a failed write is logged by the suite).
    static void registerFolder(const FileURL& folder, DefaultsSuite& defaults);

    // The registered collection paths of the shared defaults (empty when absent or not a text list).
    static std::vector<std::string> registeredPaths();
};

} // namespace veradon
