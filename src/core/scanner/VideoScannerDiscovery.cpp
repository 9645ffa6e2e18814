// Discovery: the walk over the library roots that finds the video files.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/scanner/VideoScanner.hpp"
#include "core/scanner/VideoTreeWalk.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/text/LocalizedText.hpp"
#include "platform/text/Text.hpp"

namespace veradon {
namespace {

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

VideoScanning::Discovery VideoScanner::discoverVideos(const std::vector<FileURL>& roots, bool includeHiddenFiles,
                                                      bool scanInsideMediaBundles) const {
    CleanupScanExclusions::Matcher matcher(CleanupScanExclusions::registeredPaths());
    std::unordered_set<std::string> seen;
    Discovery discovery;
    VideoTreeWalk walk(matcher, includeHiddenFiles, scanInsideMediaBundles);
    for (const auto& root : collapsedRootURLs(roots)) {
        if (cancellation::isCancelled()) break;
        if (CleanupScanExclusions::containsIncludingCollectionMarkers(root)) continue;
        if (!text::isValidUtf8(root.path())) {
            VideoTreeWalk::logInvalidName(root.path());
            ++discovery.invalidNameItems;
            continue;
        }
        // Access to a root needs no grant on this platform: the walk itself finds out what it can read.
        // What it could not read is logged and left out of this scan.
        discovery.invalidNameItems += walk.run(root, seen, discovery.urls).invalidNameItems;
    }
    sortByNormalizedPath(discovery.urls);
    return discovery;
}

} // namespace veradon
