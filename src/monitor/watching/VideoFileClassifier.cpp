#include "monitor/watching/VideoFileClassifier.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "core/model/BundleContext.hpp"
#include "core/scanner/VideoTreeWalk.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "platform/files/FileError.hpp"
#include "platform/text/CaseMapping.hpp"
#include "platform/text/Text.hpp"

namespace veradon {

const std::unordered_set<std::string>& VideoFileClassifier::videoExtensions() {
    static const std::unordered_set<std::string> extensions{"3g2", "3gp",  "avi", "m4v", "mkv",  "mov",
                                                            "mp4", "mpeg", "mpg", "mts", "m2ts", "webm"};
    return extensions;
}

bool VideoFileClassifier::isSupportedVideo(const FileURL& url) {
    return videoExtensions().contains(text::lowercased(url.pathExtension()));
}

std::vector<FileURL> VideoFileClassifier::reconciledVideoURLs(const FileURL& touched, bool includeHiddenFiles,
                                                              bool scanInsideMediaBundles) {
    if (CleanupScanExclusions::containsIncludingCollectionMarkers(touched)) return {};
    const std::string& path = touched.path();
    struct stat followed {};
    if (::stat(path.c_str(), &followed) != 0) return {};
    if (!S_ISDIR(followed.st_mode)) {
        // A touched file: a regular file itself, never a link to one or a special file, which the
        // reconciliation could not record.
        struct stat own {};
        if (::lstat(path.c_str(), &own) != 0 || !S_ISREG(own.st_mode)) return {};
        if (!isSupportedVideo(touched)) return {};
        if (!text::isValidUtf8(touched.lastPathComponent())) {
            VideoTreeWalk::logInvalidName(path);
            return {};
        }
        return {FileURL(path)};
    }
    if (!scanInsideMediaBundles && BundleContext::isSupportedMediaBundle(FileURL(path, true))) return {};
    // A touched folder that cannot be read must not look empty: its rows would be marked missing.
    if (::access(path.c_str(), R_OK | X_OK) != 0) throw FileError::fromErrno(errno, path);

    CleanupScanExclusions::Matcher matcher(CleanupScanExclusions::registeredPaths());
    VideoTreeWalk walk(videoExtensions(), matcher, includeHiddenFiles, scanInsideMediaBundles);
    std::unordered_set<std::string> seen;
    std::vector<FileURL> found;
    walk.run(FileURL(path, true), seen, found);
    std::stable_sort(found.begin(), found.end(), [](const FileURL& a, const FileURL& b) { return a.path() < b.path(); });
    return found;
}

} // namespace veradon
