#pragma once

#include <string>
#include <unordered_set>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The one list of the file types that count as video, for the library scan and for the agent's
// arrivals and reconciliation alike: a file the scan indexes is one the agent keeps seeing, and a
// copy of it that arrives is one the agent checks.
namespace VideoFileTypes {

// The lower-case file extensions, without the dot: "3g2", "3gp", "asf", "avi", "m4v", "mkv", "mov",
// "mp4", "mpeg", "mpg", "mts", "m2ts", "webm", "wmv".
const std::unordered_set<std::string>& extensions();
// True when the URL's extension, lower-cased, is one of them.
bool isVideoFile(const FileURL& url);
// True for the containers whose streams often state no bit rate of their own, by extension (any
// letter case): Matroska and WebM ("mkv", "webm", never per stream) and ASF ("asf", "wmv").
bool oftenLacksStreamBitRate(const FileURL& url);

} // namespace VideoFileTypes

} // namespace veradon
