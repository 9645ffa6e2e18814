#include "core/scanner/VideoTreeWalk.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include <fts.h>

#include "core/model/BundleContext.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/log/Log.hpp"
#include "platform/text/CaseMapping.hpp"
#include "platform/text/Text.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLogCategory = "VideoScanner";

struct FtsCloser {
    void operator()(FTS* fts) const { ::fts_close(fts); }
};

} // namespace

VideoTreeWalk::VideoTreeWalk(const std::unordered_set<std::string>& extensions,
                             CleanupScanExclusions::Matcher& matcher, bool includeHiddenFiles,
                             bool scanInsideMediaBundles)
    : extensions_(extensions), matcher_(matcher), includeHiddenFiles_(includeHiddenFiles),
      scanInsideMediaBundles_(scanInsideMediaBundles) {}

void VideoTreeWalk::logInvalidName(const std::string& path) {
    Log::info(kLogCategory, "Skipping an item whose name is not valid UTF-8: " + url::percentEncodePath(path));
}

void VideoTreeWalk::run(const FileURL& root, std::unordered_set<std::string>& seen, std::vector<FileURL>& found) {
    std::string rootPath = root.path();
    char* arguments[] = {rootPath.data(), nullptr};
    // Physical: symbolic links are reported as links and never followed. No chdir: other threads
    // of the process rely on the working folder.
    std::unique_ptr<FTS, FtsCloser> fts{::fts_open(arguments, FTS_PHYSICAL | FTS_NOCHDIR, nullptr)};
    if (!fts) return;
    while (FTSENT* entry = ::fts_read(fts.get())) {
        if (cancellation::isCancelled()) return;
        if (entry->fts_level == FTS_ROOTLEVEL) continue;
        const std::string_view name(entry->fts_name, entry->fts_namelen);
        const std::string path(entry->fts_path, entry->fts_pathlen);
        switch (entry->fts_info) {
        case FTS_D: {
            const auto skipDescendants = [&] { ::fts_set(fts.get(), entry, FTS_SKIP); };
            if (!includeHiddenFiles_ && name.starts_with('.')) {
                skipDescendants();
            } else if (!text::isValidUtf8(name)) {
                logInvalidName(path);
                skipDescendants();
            } else if (const FileURL folder(path, true); matcher_.contains(folder)) {
                // Recycle folders, registered collection folders and folders holding a receipt.
                skipDescendants();
            } else if (!scanInsideMediaBundles_ && BundleContext::isSupportedMediaBundle(folder)) {
                // Packages here are the media-library bundles: one document each.
                skipDescendants();
            }
            break;
        }
        case FTS_DNR:
            // An unreadable folder (lost+found on a drive's root, another user's folder) is passed
            // over; the rest of the tree is still walked.
            Log::info(kLogCategory, "Skipping unreadable folder " + url::percentEncodePath(path) + ": " +
                                        std::strerror(entry->fts_errno));
            break;
        case FTS_F: {
            if (!includeHiddenFiles_ && name.starts_with('.')) break;
            FileURL file(path);
            if (!extensions_.contains(text::lowercased(file.pathExtension()))) break;
            if (!text::isValidUtf8(name)) {
                logInvalidName(path);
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
        // Post-order visits, items without attributes, cycles, symbolic links and special files:
        // never videos.
        default: break;
        }
    }
}

} // namespace veradon
