#pragma once

#include <string>
#include <vector>

namespace veradon::media {

// What a media file may make libav read. A scanned file is read as a local file and only through a
// demuxer of a real container or of a raw elementary stream that the video file extensions imply:
// playlists, concatenation lists, image sequences and network formats would pull in other files or
// addresses and are refused as "not a video". The in-process decoder and the FFmpeg programs apply
// the same lists.

// The protocols an input may use: "file".
const std::string& allowedProtocols();
// The demuxers an input may be read with, comma-separated as libav's "format_whitelist" takes them.
const std::string& allowedDemuxers();
// Whether a demuxer's name list (such as "mov,mp4,m4a,3gp,3g2,mj2") names an allowed demuxer.
bool isAllowedDemuxer(const std::string& demuxerNames);
// The name libav opens a local path by: "file:" and the path, so that no part of a file name can
// be taken for another protocol.
std::string localInputName(const std::string& path);
// The options that put the lists above on an input of the ffmpeg and ffprobe programs; they go
// right before the input's "-i".
std::vector<std::string> programInputOptions();

} // namespace veradon::media
