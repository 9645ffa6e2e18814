#include "monitor/watching/VideoFileClassifier.hpp"

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include <sys/stat.h>
#include <unistd.h>

#include "core/scanner/VideoFileTypes.hpp"
#include "core/scanner/VideoTreeWalk.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/log/Log.hpp"
#include "platform/text/Text.hpp"

namespace veradon {
namespace {

// Whether a failed stat(2) or lstat(2) says that nothing is at the path.
bool isAbsence(int error) { return error == ENOENT || error == ENOTDIR; }

} // namespace

VideoFileClassifier::Found VideoFileClassifier::reconciledVideos(const FileURL& touched, std::string_view rootPath,
                                                                 bool includeHiddenFiles, bool scanInsideMediaBundles) {
    if (CleanupScanExclusions::containsIncludingCollectionMarkers(touched)) return {};
    const std::string& path = touched.path();
    const auto unread = [&] { return Found{{}, {path}}; };
    struct stat followed {};
    if (::stat(path.c_str(), &followed) != 0) return isAbsence(errno) ? Found{} : unread();
    // What a scan from the root never reaches is not looked at: not an arrival, and the rows below it
    // (from when the settings let the scan in) keep their state. Said once per video, and once for
    // the folder the settings leave out, not for every change below it.
    const bool isFolder = S_ISDIR(followed.st_mode);
    const auto leftOut =
        VideoTreeWalk::leftOutOnTheWay(rootPath, path, isFolder, includeHiddenFiles, scanInsideMediaBundles);
    const auto skip = [&](bool logged) {
        if (logged) {
            Log::info("VeradonMonitor", "Skipping " + url::percentEncodePath(path) +
                                            ": the scan settings leave out " + url::percentEncodePath(*leftOut));
        }
        return unread();
    };
    if (!isFolder) {
        // A touched file: a regular file itself, never a link to one or a special file, which the
        // reconciliation could not record.
        struct stat own {};
        if (::lstat(path.c_str(), &own) != 0) return isAbsence(errno) ? Found{} : unread();
        if (!S_ISREG(own.st_mode) || !VideoFileTypes::isVideoFile(touched)) return {};
        if (leftOut) return skip(true);
        if (!text::isValidUtf8(touched.lastPathComponent())) {
            VideoTreeWalk::logInvalidName(path);
            return {};
        }
        return {{FileURL(path)}, {}};
    }
    if (leftOut) {
        std::string_view folderPath = path;
        while (folderPath.size() > 1 && folderPath.back() == '/') folderPath.remove_suffix(1);
        return skip(*leftOut == folderPath);
    }
    // A touched folder that cannot be read must not look empty: its rows would be marked missing.
    if (::access(path.c_str(), R_OK | X_OK) != 0) throw FileError::fromErrno(errno, path);

    CleanupScanExclusions::Matcher matcher(CleanupScanExclusions::registeredPaths());
    VideoTreeWalk walk(matcher, includeHiddenFiles, scanInsideMediaBundles);
    std::unordered_set<std::string> seen;
    Found found;
    const FileURL folder(path, true);
    const VideoTreeWalk::Gaps gaps = walk.run(folder, seen, found.videos);
    if (gaps.endedEarly) {
        cancellation::checkCancellation();
        throw FileError::fromErrno(gaps.error != 0 ? gaps.error : EIO, path);
    }
    // The walk could not open the touched folder after all (out of file descriptors, say).
    if (std::find(gaps.unreadPaths.begin(), gaps.unreadPaths.end(), folder.path()) != gaps.unreadPaths.end()) {
        throw FileError::fromErrno(EIO, path);
    }
    found.unreadPaths = gaps.unreadPaths;
    std::stable_sort(found.videos.begin(), found.videos.end(),
                     [](const FileURL& a, const FileURL& b) { return a.path() < b.path(); });
    return found;
}

} // namespace veradon
