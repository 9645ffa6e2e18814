#pragma once

#include <set>
#include <string>
#include <string_view>

#include "core/model/video/VideoAsset.hpp"

namespace veradon {

// The one rule for what the user's protected folders protect: the folder and everything below it,
// at any depth. Every place that asks whether a copy is protected (the scan, Smart Select, the result
// rows, the cleanup plan, a restored or imported result) asks here.
namespace ProtectedFolders {

// Whether `path` (a file's or a folder's) is one of the protected folders or lies below one.
bool covers(const std::set<std::string>& protectedFolderPaths, std::string_view path);

// Whether the copy is protected: its own flag is set, or its folder is covered.
bool protects(const std::set<std::string>& protectedFolderPaths, const VideoAsset& asset);

} // namespace ProtectedFolders

} // namespace veradon
