#pragma once

#include <string>
#include <string_view>

#include "platform/files/paths/FileURL.hpp"

// Relative paths below a folder: components joined by "/", no leading or trailing "/"; the empty
// text is the folder itself.
namespace veradon::relativePaths {

// `name` alone when `parent` is empty, else "parent/name".
std::string joined(std::string_view parent, std::string_view name);
// The path without its last component; "" for an item directly below the root.
std::string parent(std::string_view relativePath);
// The last component.
std::string lastComponent(std::string_view relativePath);
// The item's URL below `root`; empty pieces are dropped, so "" gives the root itself.
FileURL descendantURL(std::string_view relativePath, const FileURL& root);
// True when every component is a plain name: not empty, not "." or "..". What a journal read back
// from disk must hold before its paths are used.
bool isPlainRelativePath(std::string_view relativePath);

} // namespace veradon::relativePaths
