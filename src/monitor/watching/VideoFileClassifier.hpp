#pragma once

#include <string>
#include <vector>

#include "platform/files/FileURL.hpp"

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

// The videos at or below a touched path. A touched path in a recycle folder, a collection folder or
// below a cleanup receipt gives none, and so does one that does not exist (that is how deletions
// reach the reconciliation); one whose attributes cannot be read (a folder above it cannot be
// entered) is an unread path. A touched file counts when it is a regular file (not through a
// symbolic link) of a video type with a valid UTF-8 name; the two settings only act on what the walk
// below a touched folder meets and on a touched folder that is itself a media-library bundle.
// Unreadable subfolders are skipped with a log line and listed as unread. Throws FileError when the
// touched folder itself cannot be read or the walk ended before the end of the tree, and
// CancellationError when it was cancelled, so that nothing below it is taken for deleted.
Found reconciledVideos(const FileURL& touched, bool includeHiddenFiles, bool scanInsideMediaBundles);

} // namespace VideoFileClassifier

} // namespace veradon
