#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Where the two FFmpeg programs are. A toolchain exists only when both are regular files the current
// user may execute; the factories give nothing otherwise.
struct FFmpegToolchain {
    FileURL ffmpegURL;
    FileURL ffprobeURL;

    bool operator==(const FFmpegToolchain&) const = default;

    // Both locations must be executable files.
    static std::optional<FFmpegToolchain> make(const FileURL& ffmpegURL, const FileURL& ffprobeURL);
    // The programs "ffmpeg" and "ffprobe" directly inside `resourceDirectory`.
    static std::optional<FFmpegToolchain> fromResourceDirectory(const std::filesystem::path& resourceDirectory);

    // The lookup, in order: the private folder "../libexec/veradon" beside the program's own folder
    // (the application and the agent are installed side by side, so both find the same tools); then
    // PLV_FFMPEG_PATH with PLV_FFPROBE_PATH (one alone is ignored); then `systemDirectory`
    // (/usr/bin, where the distribution's package puts them). Never a $PATH search.
    static std::optional<FFmpegToolchain> available(const std::filesystem::path& executableDirectory,
                                                    const std::map<std::string, std::string>& environment,
                                                    const std::filesystem::path& systemDirectory = "/usr/bin");
    // The same for this process: the folder of /proc/self/exe and the process environment.
    static std::optional<FFmpegToolchain> available();

    // A regular file (after following links) with the execute permission for the current user.
    static bool isExecutableFile(const std::filesystem::path& path);
};

} // namespace veradon
