#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Which files the agent treats as the videos of a library: the scanner's video types
// (VideoFileTypes), found by the scanner's walk.
namespace VideoFileClassifier {

// What a touched path holds now, and what could not be looked at below it.
struct Found {
    std::vector<FileURL> videos; // sorted by path text (plain bytes)
    // Folders and items at or below the touched path that could not be read or examined: the
    // videos below them are unseen, not gone.
    std::vector<std::string> unreadPaths;
};

// The videos at or below a touched path of the library root at `rootPath`. A touched path in a
// recycle folder, a collection folder or below a cleanup receipt gives none, and so does one that
// does not exist (that is how deletions reach the reconciliation); one whose attributes cannot be
// read (a folder above it cannot be entered) is an unread path. A touched path that a scan from the
// root leaves out under the two settings (VideoTreeWalk::leftOutOnTheWay: a hidden name or a
// media-library bundle on the way) gives none, with a log line, and is an unread path, so that rows
// below it keep their state. A touched file counts when it is a regular file (not through a symbolic
// link) of a video type with a valid UTF-8 name. Unreadable subfolders are skipped with a log line
// and listed as unread. Throws FileError when the touched folder itself cannot be read or the walk
// ended before the end of the tree, and CancellationError when it was cancelled, so that nothing
// below it is taken for deleted.
Found reconciledVideos(const FileURL& touched, std::string_view rootPath, bool includeHiddenFiles,
                       bool scanInsideMediaBundles);

} // namespace VideoFileClassifier

} // namespace veradon
