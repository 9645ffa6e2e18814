#pragma once

#include <string_view>

namespace veradon {

// Whether `path` is `folder` itself or lies anywhere below it, compared as text at a "/" boundary:
// "/Movies/Keep" holds "/Movies/Keep" and "/Movies/Keep/a/b.mov" but not "/Movies/Keeper". A folder
// ending in "/" (such as "/") holds every path that starts with it. An empty folder holds nothing.
inline bool isAtOrBelowFolder(std::string_view path, std::string_view folder) {
    if (folder.empty() || !path.starts_with(folder)) return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

} // namespace veradon
