#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/files/FileURL.hpp"

namespace veradon {

// Which files the agent treats as arriving videos.
namespace VideoFileClassifier {

// The twelve lower-case extensions of arriving videos (the library scanner's set without "asf" and
// "wmv").
const std::unordered_set<std::string>& videoExtensions();
// True when the URL's extension, lower-cased, is one of them.
bool isSupportedVideo(const FileURL& url);

// The arriving videos at or below a touched path, sorted by path text (plain bytes). A touched path
// in a recycle folder, a collection folder or below a cleanup receipt gives none, and so does one
// that no longer exists (that is how deletions reach the reconciliation). A touched file counts
// when it is a regular file (not through a symbolic link) with a supported extension and a valid
// UTF-8 name; the two settings only act on what the walk below a touched folder meets and on a
// touched folder that is itself a media-library bundle. Unreadable subfolders are skipped with a
// log line; a touched folder that cannot be read throws FileError, so that nothing below it is
// taken for deleted.
std::vector<FileURL> reconciledVideoURLs(const FileURL& touched, bool includeHiddenFiles, bool scanInsideMediaBundles);

} // namespace VideoFileClassifier

} // namespace veradon
