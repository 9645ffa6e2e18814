#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/library/LibraryRoot.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Translation between the paths that queue rows and events carry and a library root's current
// location. Pure functions of their arguments and the file system's symbolic links.
namespace RootPaths {

// The path with its symbolic links resolved (as far as they exist) and "." and ".." removed,
// without a trailing "/" ("/" itself stays).
std::string normalizedDirectoryPath(std::string_view path);

// The path re-expressed under the root's resolved URL: the root URL itself for the root's own
// path, the same relative components appended for a path below it, nullopt for any other path or
// when the root or its URL is absent. The root's stored `path` is the reference.
std::optional<FileURL> descendantURL(std::string_view path, const std::optional<LibraryRoot>& root,
                                     const std::optional<FileURL>& rootURL);

} // namespace RootPaths

} // namespace veradon
