/*
 * Tests a URL's lower-cased extension against a fixed set, so "MOV" and "mov" count alike. The set
 * is built on first use and shared afterwards; file contents are not examined.
 */
#include "monitor/VideoFileClassifier.hpp"

#include "platform/text/CaseMapping.hpp"

namespace veradon {

const std::unordered_set<std::string>& VideoFileClassifier::videoExtensions() {
    static const std::unordered_set<std::string> extensions{"3g2", "3gp",  "avi", "m4v", "mkv",  "mov",
                                                            "mp4", "mpeg", "mpg", "mts", "m2ts", "webm"};
    return extensions;
}

bool VideoFileClassifier::isSupportedVideo(const FileURL& url) {
    return videoExtensions().contains(text::lowercased(url.pathExtension()));
}

} // namespace veradon
