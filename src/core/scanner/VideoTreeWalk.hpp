#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/settings/CleanupScanExclusions.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// One walk over folder trees that collects the video files in them (VideoFileTypes): regular files,
// never symbolic links or special files. Recycle folders, registered collection folders and folders
// marked by a cleanup receipt are cut off, and so, unless asked, are hidden items and media-library
// bundles. Names that are not valid UTF-8 are skipped with a log line. Physical walk, no chdir;
// stops early once the current task is cancelled. Used by one thread at a time.
//
// What the walk could not look at is reported, not taken for empty: a folder it could not read and
// an item whose attributes it could not get (both with a log line) are listed in `Gaps`, and so is
// a walk that ended before the tree did. An item that vanished while the walk ran is no gap: it is
// known to be gone.
class VideoTreeWalk {
public:
    struct Gaps {
        // Paths of the folders that could not be read and of the items that could not be examined,
        // in walk order; the root's own path when the root itself could not be read.
        std::vector<std::string> unreadPaths;
        // The walk stopped before the end of the tree: cancelled, or the walk itself failed.
        bool endedEarly = false;
        // The failure that ended the walk early (an errno value); 0 for a cancellation.
        int error = 0;
        // Folders and video files passed over because their names are not valid UTF-8. They are
        // left out on purpose, not unseen: `complete()` does not look at them.
        std::int64_t invalidNameItems = 0;

        bool complete() const { return unreadPaths.empty() && !endedEarly; }
    };

    VideoTreeWalk(CleanupScanExclusions::Matcher& matcher, bool includeHiddenFiles, bool scanInsideMediaBundles);

    // Adds the videos below `root` (whose own name is not tested) to `found`, in walk order,
    // leaving out paths already in `seen` and recording the others there.
    Gaps run(const FileURL& root, std::unordered_set<std::string>& seen, std::vector<FileURL>& found);

    // Logs that an item was skipped because its name is not valid UTF-8.
    static void logInvalidName(const std::string& path);

    // The walk's rule for what the settings leave out: an item with a hidden name (".x") unless
    // hidden items are included, and a folder that is a media-library bundle unless bundles are
    // scanned inside (the walk never goes below either).
    static bool leavesOutName(std::string_view name, bool includeHiddenFiles);
    static bool leavesOutFolder(const FileURL& folder, bool scanInsideMediaBundles);
    // The first item on the way from `root` (whose own name is not tested, as in a walk from it) to
    // `path` that the rule leaves out, so that a walk from the root would never reach `path`; the
    // last component counts as a folder when `isFolder`. Nullopt when the walk would reach it, or
    // when `path` is not below `root`. Both are absolute paths in the same form.
    static std::optional<std::string> leftOutOnTheWay(std::string_view root, std::string_view path, bool isFolder,
                                                      bool includeHiddenFiles, bool scanInsideMediaBundles);

private:
    CleanupScanExclusions::Matcher& matcher_;
    bool includeHiddenFiles_;
    bool scanInsideMediaBundles_;
};

} // namespace veradon
