/*
 * Classifies files by the extension in their URL alone, without opening them, so a renamed file
 * counts as whatever its new name says.
 */
#include "core/scanner/VideoFileTypes.hpp"

#include "platform/text/CaseMapping.hpp"

namespace veradon {

const std::unordered_set<std::string>& VideoFileTypes::extensions() {
    static const std::unordered_set<std::string> extensions{"3g2", "3gp", "asf", "avi",  "m4v",  "mkv", "mov",
                                                            "mp4", "mpeg", "mpg", "mts", "m2ts", "webm", "wmv"};
    return extensions;
}

bool VideoFileTypes::isVideoFile(const FileURL& url) {
    return extensions().contains(text::lowercased(url.pathExtension()));
}

bool VideoFileTypes::oftenLacksStreamBitRate(const FileURL& url) {
    // Lower-casing comes first because the comparisons are exact: "MKV" becomes "mkv" and matches,
    // while "mp4" gives false.
    const std::string extension = text::lowercased(url.pathExtension());
    return extension == "mkv" || extension == "webm" || extension == "asf" || extension == "wmv";
}

} // namespace veradon
