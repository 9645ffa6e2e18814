/*
 * Maps a file's path from the place where its folder was authorized to the place where that folder
 * is now, by finding the deepest stored root and appending the remaining components to its
 * resolved location.
 */
#include "app/session/folders/ScopedFolderRoot.hpp"

#include <algorithm>

#include "core/settings/AppSettingsSnapshot.hpp"

namespace veradon {

FileURL ScopedFolderRoot::descendantURL(const FileURL& url, const std::vector<ScopedFolderRoot>& roots) {
    const std::string path = AppSettingsSnapshot::normalizedFolderPath(url.path());
    const ScopedFolderRoot* best = nullptr;
    for (const auto& root : roots) {
        // The closing slash makes the match end at a component: "/a/Film" does not hold
        // "/a/Films/x". The root "/" already ends in one.
        const std::string prefix = root.storedPath == "/" ? "/" : root.storedPath + "/";
        const bool holds = path == root.storedPath || (path.size() > prefix.size() && path.starts_with(prefix));
        if (holds && (!best || root.storedPath.size() > best->storedPath.size())) best = &root;
    }
    if (!best) return url;
    if (best->storedPath == path) return best->url;
    // Empty pieces ("a//b") are dropped: they name no component.
    FileURL result = best->url;
    // With the root "/a/b" and the path "/a/b/c/d.mp4" the rest is "c/d.mp4": "c" is appended as a
    // directory, "d.mp4" in the form `url` has.
    const std::string rest = path.substr(best->storedPath == "/" ? 1 : best->storedPath.size() + 1);
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find('/', start), rest.size());
        const bool last = end == rest.size();
        if (end > start) result = result.appending(rest.substr(start, end - start), last ? url.isDirectory() : true);
        start = end + 1;
    }
    return result;
}

} // namespace veradon
