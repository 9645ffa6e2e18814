// Discovery: the walk over the library roots that finds the video files.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fts.h>

#include "core/model/BundleContext.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/log/Log.hpp"
#include "platform/text/LocalizedText.hpp"
#include "platform/text/Text.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLogCategory = "VideoScanner";

struct FtsCloser {
    void operator()(FTS* fts) const { ::fts_close(fts); }
};

// Number of non-empty path components ("/" has none).
std::size_t depthOf(std::string_view path) {
    std::size_t depth = 0;
    bool inComponent = false;
    for (const char c : path) {
        if (c == '/') {
            inComponent = false;
        } else if (!inComponent) {
            inComponent = true;
            ++depth;
        }
    }
    return depth;
}

std::string lowercasedASCII(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void logInvalidName(const std::string& path) {
    Log::info(kLogCategory, "Skipping an item whose name is not valid UTF-8: " + url::percentEncodePath(path));
}

// One walk over one root, adding the videos it finds to `found` (paths in `seen` are not added again).
class RootWalk {
public:
    RootWalk(CleanupScanExclusions::Matcher& matcher, bool includeHiddenFiles, bool scanInsideMediaBundles,
             std::unordered_set<std::string>& seen, std::vector<FileURL>& found)
        : matcher_(matcher), includeHiddenFiles_(includeHiddenFiles), scanInsideMediaBundles_(scanInsideMediaBundles),
          seen_(seen), found_(found) {}

    void run(const FileURL& root) {
        std::string rootPath = root.path();
        char* arguments[] = {rootPath.data(), nullptr};
        // Physical: symbolic links are reported as links and never followed. No chdir: other threads
        // of the process rely on the working folder.
        std::unique_ptr<FTS, FtsCloser> fts{::fts_open(arguments, FTS_PHYSICAL | FTS_NOCHDIR, nullptr)};
        if (!fts) return;
        while (FTSENT* entry = ::fts_read(fts.get())) {
            if (cancellation::isCancelled()) return;
            if (entry->fts_level == FTS_ROOTLEVEL) continue;
            visit(fts.get(), entry);
        }
    }

private:
    void visit(FTS* fts, FTSENT* entry) {
        switch (entry->fts_info) {
        case FTS_D: visitFolder(fts, entry); return;
        case FTS_F: visitFile(entry); return;
        // Post-order visits, unreadable folders, items without attributes, cycles: passed over.
        // Symbolic links and special files are never videos.
        default: return;
        }
    }

    void visitFolder(FTS* fts, FTSENT* entry) {
        const std::string_view name(entry->fts_name, entry->fts_namelen);
        const auto skipDescendants = [&] { ::fts_set(fts, entry, FTS_SKIP); };
        if (!includeHiddenFiles_ && name.starts_with('.')) return skipDescendants();
        const std::string path(entry->fts_path, entry->fts_pathlen);
        if (!text::isValidUtf8(name)) {
            logInvalidName(path);
            return skipDescendants();
        }
        const FileURL folder(path, true);
        // Recycle folders, registered collection folders and folders holding a cleanup receipt.
        if (matcher_.contains(folder)) return skipDescendants();
        // Packages here are the media-library bundles: one document each, unless the scan looks
        // inside bundles.
        if (!scanInsideMediaBundles_ && BundleContext::isSupportedMediaBundle(folder)) return skipDescendants();
    }

    void visitFile(FTSENT* entry) {
        const std::string_view name(entry->fts_name, entry->fts_namelen);
        if (!includeHiddenFiles_ && name.starts_with('.')) return;
        FileURL file(std::string(entry->fts_path, entry->fts_pathlen));
        if (!VideoScanner::videoExtensions().contains(lowercasedASCII(file.pathExtension()))) return;
        if (!text::isValidUtf8(name)) return logInvalidName(file.path());
        // Every folder above the file that the exclusions cover was pruned before the walk got
        // here, the walk's paths are canonical (resolved root, links never followed) and a file
        // holds no receipt: what is left of the rule is a registered path naming the file itself.
        if (isRegisteredPath(file.path())) return;
        if (seen_.insert(file.path()).second) found_.push_back(std::move(file));
    }

    bool isRegisteredPath(std::string_view path) const {
        return std::any_of(matcher_.paths().begin(), matcher_.paths().end(), [path](std::string_view registered) {
            if (registered.size() > 1 && registered.back() == '/') registered.remove_suffix(1);
            return registered == path;
        });
    }

    CleanupScanExclusions::Matcher& matcher_;
    bool includeHiddenFiles_;
    bool scanInsideMediaBundles_;
    std::unordered_set<std::string>& seen_;
    std::vector<FileURL>& found_;
};

// Sorted by path in code-point order of the NFC forms (plain bytes break ties between names that
// differ only in their normalization).
void sortByNormalizedPath(std::vector<FileURL>& urls) {
    std::vector<std::pair<std::string, FileURL>> keyed;
    keyed.reserve(urls.size());
    for (auto& url : urls) keyed.emplace_back(text::nfc(url.path()), std::move(url));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.path() < b.second.path();
    });
    urls.clear();
    for (auto& [key, url] : keyed) urls.push_back(std::move(url));
}

} // namespace

std::vector<FileURL> VideoScanner::collapsedRootURLs(const std::vector<FileURL>& roots) {
    std::vector<std::pair<std::size_t, FileURL>> sorted;
    for (const auto& root : deduplicatedURLsByCanonicalPath(roots)) {
        FileURL canonical = canonicalURL(root);
        sorted.emplace_back(depthOf(canonical.path()), std::move(canonical));
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return text::localizedStandardCompare(a.second.path(), b.second.path()) < 0;
    });
    std::vector<FileURL> kept;
    for (auto& [depth, root] : sorted) {
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const FileURL& k) {
            const std::string& path = root.path();
            return path == k.path() || k.path() == "/" ||
                   (path.size() > k.path().size() && path.starts_with(k.path()) && path[k.path().size()] == '/');
        });
        if (!covered) kept.push_back(std::move(root));
    }
    return kept;
}

std::vector<FileURL> VideoScanner::discoverVideos(const std::vector<FileURL>& roots, bool includeHiddenFiles,
                                                  bool scanInsideMediaBundles) const {
    CleanupScanExclusions::Matcher matcher(CleanupScanExclusions::registeredPaths());
    std::unordered_set<std::string> seen;
    std::vector<FileURL> found;
    RootWalk walk(matcher, includeHiddenFiles, scanInsideMediaBundles, seen, found);
    for (const auto& root : collapsedRootURLs(roots)) {
        if (cancellation::isCancelled()) break;
        if (CleanupScanExclusions::containsIncludingCollectionMarkers(root)) continue;
        if (!text::isValidUtf8(root.path())) {
            logInvalidName(root.path());
            continue;
        }
        // Access to a root needs no grant on this platform: the walk itself finds out what it can read.
        walk.run(root);
    }
    sortByNormalizedPath(found);
    return found;
}

} // namespace veradon
