#include "monitor/watching/VideoFileClassifier.hpp"

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include <sys/stat.h>
#include <unistd.h>

#include "core/model/video/BundleContext.hpp"
#include "core/scanner/VideoFileTypes.hpp"
#include "core/scanner/VideoTreeWalk.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/FileError.hpp"
#include "platform/text/Text.hpp"

namespace veradon {
namespace {

// Whether a failed stat(2) or lstat(2) says that nothing is at the path.
bool isAbsence(int error) { return error == ENOENT || error == ENOTDIR; }

} // namespace

VideoFileClassifier::Found VideoFileClassifier::reconciledVideos(const FileURL& touched, bool includeHiddenFiles,
                                                                 bool scanInsideMediaBundles) {
    if (CleanupScanExclusions::containsIncludingCollectionMarkers(touched)) return {};
    const std::string& path = touched.path();
    const auto unread = [&] { return Found{{}, {path}}; };
    struct stat followed {};
    if (::stat(path.c_str(), &followed) != 0) return isAbsence(errno) ? Found{} : unread();
    if (!S_ISDIR(followed.st_mode)) {
        // A touched file: a regular file itself, never a link to one or a special file, which the
        // reconciliation could not record.
        struct stat own {};
        if (::lstat(path.c_str(), &own) != 0) return isAbsence(errno) ? Found{} : unread();
        if (!S_ISREG(own.st_mode) || !VideoFileTypes::isVideoFile(touched)) return {};
        if (!text::isValidUtf8(touched.lastPathComponent())) {
            VideoTreeWalk::logInvalidName(path);
            return {};
        }
        return {{FileURL(path)}, {}};
    }
    if (!scanInsideMediaBundles && BundleContext::isSupportedMediaBundle(FileURL(path, true))) return {};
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
