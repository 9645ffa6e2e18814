#include "core/scanner/VideoTreeWalk.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include <fts.h>

#include "core/model/video/BundleContext.hpp"
#include "core/scanner/VideoFileTypes.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/log/Log.hpp"
#include "platform/text/Text.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLogCategory = "VideoScanner";

struct FtsCloser {
    void operator()(FTS* fts) const { ::fts_close(fts); }
};

} // namespace

VideoTreeWalk::VideoTreeWalk(CleanupScanExclusions::Matcher& matcher, bool includeHiddenFiles,
                             bool scanInsideMediaBundles)
    : matcher_(matcher), includeHiddenFiles_(includeHiddenFiles), scanInsideMediaBundles_(scanInsideMediaBundles) {}

void VideoTreeWalk::logInvalidName(const std::string& path) {
    Log::info(kLogCategory, "Skipping an item whose name is not valid UTF-8: " + path);
}

bool VideoTreeWalk::leavesOutName(std::string_view name, bool includeHiddenFiles) {
    return !includeHiddenFiles && name.starts_with('.');
}

bool VideoTreeWalk::leavesOutFolder(const FileURL& folder, bool scanInsideMediaBundles) {
    // Packages here are the media-library bundles: one document each.
    return !scanInsideMediaBundles && BundleContext::isSupportedMediaBundle(folder);
}

std::optional<std::string> VideoTreeWalk::leftOutOnTheWay(std::string_view root, std::string_view path, bool isFolder,
                                                          bool includeHiddenFiles, bool scanInsideMediaBundles) {
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    const bool below = root == "/" ? path.size() > 1 && path.starts_with('/')
                                   : path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/';
    if (!below) return std::nullopt;
    std::size_t start = root == "/" ? 1 : root.size() + 1;
    while (start < path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view name = path.substr(start, end - start);
        const std::string item(path.substr(0, end));
        const bool folder = end < path.size() || isFolder;
        if (!name.empty() && (leavesOutName(name, includeHiddenFiles) ||
                              (folder && leavesOutFolder(FileURL(item, true), scanInsideMediaBundles)))) {
            return item;
        }
        start = end + 1;
    }
    return std::nullopt;
}

VideoTreeWalk::Gaps VideoTreeWalk::run(const FileURL& root, std::unordered_set<std::string>& seen,
                                       std::vector<FileURL>& found) {
    Gaps gaps;
    const auto endEarly = [&](int error) {
        gaps.endedEarly = true;
        gaps.error = error;
        if (error != 0) {
            Log::error(kLogCategory, "The walk of " + root.path() +
                                         " ended early: " + std::strerror(error));
        }
    };
    std::string rootPath = root.path();
    char* arguments[] = {rootPath.data(), nullptr};
    // Physical: symbolic links are reported as links and never followed. No chdir: other threads
    // of the process rely on the working folder.
    errno = 0;
    std::unique_ptr<FTS, FtsCloser> fts{::fts_open(arguments, FTS_PHYSICAL | FTS_NOCHDIR, nullptr)};
    if (!fts) {
        endEarly(errno != 0 ? errno : EIO);
        return gaps;
    }
    for (;;) {
        errno = 0;
        FTSENT* entry = ::fts_read(fts.get());
        if (!entry) {
            // The end of the tree leaves errno alone; a failure of the walk itself sets it.
            if (errno != 0) endEarly(errno);
            break;
        }
        if (cancellation::isCancelled()) {
            endEarly(0);
            break;
        }
        const std::string_view name(entry->fts_name, entry->fts_namelen);
        const std::string path(entry->fts_path, entry->fts_pathlen);
        const bool hiddenAndLeftOut = entry->fts_level != FTS_ROOTLEVEL && leavesOutName(name, includeHiddenFiles_);
        switch (entry->fts_info) {
        case FTS_DNR:
        case FTS_NS:
        case FTS_ERR: {
            // An unreadable folder (lost+found on a drive's root, another user's folder) or an item
            // whose attributes cannot be read is passed over, the rest of the tree is still walked,
            // and the caller learns what it could not see. An item gone meanwhile is simply gone.
            const int error = entry->fts_errno;
            if (hiddenAndLeftOut || error == ENOENT || error == ENOTDIR) break;
            Log::info(kLogCategory, std::string(entry->fts_info == FTS_DNR ? "Skipping unreadable folder "
                                                                           : "Skipping an item that cannot be examined ") +
                                        path + ": " + std::strerror(error));
            gaps.unreadPaths.push_back(path);
            break;
        }
        case FTS_D: {
            if (entry->fts_level == FTS_ROOTLEVEL) break;
            const auto skipDescendants = [&] { ::fts_set(fts.get(), entry, FTS_SKIP); };
            if (hiddenAndLeftOut) {
                skipDescendants();
            } else if (!text::isValidUtf8(name)) {
                logInvalidName(path);
                ++gaps.invalidNameItems;
                skipDescendants();
            } else if (const FileURL folder(path, true); matcher_.contains(folder)) {
                // Recycle folders, registered collection folders and folders holding a receipt.
                skipDescendants();
            } else if (leavesOutFolder(folder, scanInsideMediaBundles_)) {
                skipDescendants();
            }
            break;
        }
        case FTS_F: {
            if (entry->fts_level == FTS_ROOTLEVEL || hiddenAndLeftOut) break;
            FileURL file(path);
            if (!VideoFileTypes::isVideoFile(file)) break;
            if (!text::isValidUtf8(name)) {
                logInvalidName(path);
                ++gaps.invalidNameItems;
                break;
            }
            // Every folder above the file that the exclusions cover was pruned before the walk got
            // here, the walk's paths are canonical (resolved root, links never followed) and a file
            // holds no receipt: what is left of the rule is a registered path naming the file itself.
            const bool registered = std::any_of(matcher_.paths().begin(), matcher_.paths().end(),
                                                [&](std::string_view candidate) {
                                                    if (candidate.size() > 1 && candidate.back() == '/')
                                                        candidate.remove_suffix(1);
                                                    return candidate == path;
                                                });
            if (registered) break;
            if (seen.insert(path).second) found.push_back(std::move(file));
            break;
        }
        // Post-order visits, cycles, symbolic links and special files: never videos.
        default: break;
        }
    }
    return gaps;
}

} // namespace veradon
