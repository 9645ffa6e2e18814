#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "core/settings/CleanupScanExclusions.hpp"
#include "platform/files/FileURL.hpp"

namespace veradon {

// One walk over folder trees that collects the video files in them: regular files whose
// lower-cased extension is in the given set, never symbolic links or special files. Recycle
// folders, registered collection folders and folders marked by a cleanup receipt are cut off, and
// so, unless asked, are hidden items and media-library bundles. Folders that cannot be read and
// names that are not valid UTF-8 are skipped with a log line. Physical walk, no chdir; stops early
// once the current task is cancelled. Used by one thread at a time.
class VideoTreeWalk {
public:
    VideoTreeWalk(const std::unordered_set<std::string>& extensions, CleanupScanExclusions::Matcher& matcher,
                  bool includeHiddenFiles, bool scanInsideMediaBundles);

    // Adds the videos below `root` (whose own name is not tested) to `found`, in walk order,
    // leaving out paths already in `seen` and recording the others there.
    void run(const FileURL& root, std::unordered_set<std::string>& seen, std::vector<FileURL>& found);

    // Logs that an item was skipped because its name is not valid UTF-8.
    static void logInvalidName(const std::string& path);

private:
    const std::unordered_set<std::string>& extensions_;
    CleanupScanExclusions::Matcher& matcher_;
    bool includeHiddenFiles_;
    bool scanInsideMediaBundles_;
};

} // namespace veradon
