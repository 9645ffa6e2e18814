#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/files/paths/FileURL.hpp"

// Canonical folder locations for comparing and merging two folders.
namespace veradon::folderLocations {

// The folder with "." and ".." removed and links resolved, as a folder URL. Throws
// FolderComparisonError: volumeUnavailable naming the disk when the folder lies on a removable disk
// that is not connected, folderUnavailable otherwise when it is missing or no folder.
FileURL canonicalFolderURL(const FileURL& folder);

// Both folders made canonical, first the first. Throws FolderComparisonError sameFolder when they
// are one folder, nestedFolders when one lies inside the other, and canonicalFolderURL's errors.
std::pair<FileURL, FileURL> validatedFolders(const FileURL& first, const FileURL& second);

// The operating system's real path of the lexically normalized path; nullopt when that fails.
std::optional<std::string> realPath(const FileURL& url);

// "~" expanded, trailing "/" removed while at least two characters remain; no links resolved.
std::string normalizedPath(const std::string& path);

} // namespace veradon::folderLocations
