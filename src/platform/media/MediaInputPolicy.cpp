/*
 * One vector of demuxer names feeds both the joined whitelist and the name check, so a change
 * there reaches the in-process and the program options alike.
 */
#include "platform/media/MediaInputPolicy.hpp"

#include <sstream>

namespace veradon::media {
namespace {

const std::vector<std::string>& demuxerList() {
    static const std::vector<std::string> names{
        "mov",      "mp4",   "3gp",    "matroska", "webm", "avi",       "mpeg", "mpegts",
        "asf",      "flv",   "ogg",    "m4v",      "h264", "hevc",      "mpegvideo"};
    return names;
}

} // namespace

const std::string& allowedProtocols() {
    static const std::string protocols = "file";
    return protocols;
}

const std::string& allowedDemuxers() {
    // Joined once, on the first call; the reference returned stays valid until the program's
    // statics are destroyed.
    static const std::string joined = [] {
        std::string text;
        for (const auto& name : demuxerList()) text += (text.empty() ? "" : ",") + name;
        return text;
    }();
    return joined;
}

bool isAllowedDemuxer(const std::string& demuxerNames) {
    std::istringstream names(demuxerNames);
    // Whole names are compared, and one match is enough: "mov,mp4,m4a" passes at "mov" although
    // "m4a" is not listed.
    for (std::string name; std::getline(names, name, ',');) {
        for (const auto& allowed : demuxerList()) {
            if (name == allowed) return true;
        }
    }
    return false;
}

std::string localInputName(const std::string& path) { return "file:" + path; }

std::vector<std::string> programInputOptions() {
    return {"-protocol_whitelist", allowedProtocols(), "-format_whitelist", allowedDemuxers()};
}

} // namespace veradon::media
