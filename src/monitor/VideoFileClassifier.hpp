#pragma once

#include <string>
#include <unordered_set>

#include "platform/files/FileURL.hpp"

namespace veradon {

// Which files the agent treats as arriving videos.
namespace VideoFileClassifier {

// The twelve lower-case extensions of arriving videos (the library scanner's set without "asf" and
// "wmv").
const std::unordered_set<std::string>& videoExtensions();
// True when the URL's extension, lower-cased, is one of them.
bool isSupportedVideo(const FileURL& url);

} // namespace VideoFileClassifier

} // namespace veradon
