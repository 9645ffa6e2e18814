/*
 * Tests a path against one protected folder after another until one contains it; an empty set
 * covers nothing.
 */
#include "core/model/video/ProtectedFolders.hpp"

#include <algorithm>

#include "core/base/FolderContainment.hpp"

namespace veradon {

bool ProtectedFolders::covers(const std::set<std::string>& protectedFolderPaths, std::string_view path) {
    return std::any_of(protectedFolderPaths.begin(), protectedFolderPaths.end(),
                       [&](const std::string& folder) { return isAtOrBelowFolder(path, folder); });
}

bool ProtectedFolders::protects(const std::set<std::string>& protectedFolderPaths, const VideoAsset& asset) {
    // The flag comes first, so a flagged asset needs neither its folder path nor the search.
    return asset.isProtected || covers(protectedFolderPaths, asset.folderPath());
}

} // namespace veradon
