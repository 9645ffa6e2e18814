/*
 * Finds an ffmpeg and ffprobe to run, and yields a toolchain only when both are executable files.
 * Three places are tried in order: a private folder beside the program's own, two environment
 * variables, then a system directory. Each place must supply both programs, so a pair is never
 * mixed from two places.
 */
#include "core/media/FFmpegToolchain.hpp"

#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace veradon {
namespace {

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> environment;
    // The block ends with a null pointer and may itself be null. Where a name occurs twice,
    // `emplace` keeps the first value.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

FileURL fileURL(const std::filesystem::path& path) {
    // A relative path is resolved against the current directory; if that fails, the path is used
    // as given.
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return FileURL::fromPath(error ? path : absolute);
}

} // namespace

bool FFmpegToolchain::isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    // `stat` follows symbolic links, so a link to a program passes. Directories need ruling out
    // because their execute bit means search permission.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::optional<FFmpegToolchain> FFmpegToolchain::make(const FileURL& ffmpegURL, const FileURL& ffprobeURL) {
    if (!isExecutableFile(ffmpegURL.fsPath()) || !isExecutableFile(ffprobeURL.fsPath())) return std::nullopt;
    return FFmpegToolchain{ffmpegURL, ffprobeURL};
}

std::optional<FFmpegToolchain> FFmpegToolchain::fromResourceDirectory(const std::filesystem::path& resourceDirectory) {
    return make(fileURL(resourceDirectory / "ffmpeg"), fileURL(resourceDirectory / "ffprobe"));
}

std::optional<FFmpegToolchain> FFmpegToolchain::available(const std::filesystem::path& executableDirectory,
                                                          const std::map<std::string, std::string>& environment,
                                                          const std::filesystem::path& systemDirectory) {
    if (!executableDirectory.empty()) {
        // For /opt/app/bin this gives /opt/app/libexec/veradon, worked out on the text alone
        // without resolving links.
        const auto privateFolder = (executableDirectory / ".." / "libexec" / "veradon").lexically_normal();
        if (auto toolchain = fromResourceDirectory(privateFolder)) return toolchain;
    }
    const auto ffmpeg = environment.find("PLV_FFMPEG_PATH");
    const auto ffprobe = environment.find("PLV_FFPROBE_PATH");
    // One variable without the other is ignored, and the search moves on.
    if (ffmpeg != environment.end() && ffprobe != environment.end()) {
        if (auto toolchain = make(fileURL(ffmpeg->second), fileURL(ffprobe->second))) return toolchain;
    }
    return fromResourceDirectory(systemDirectory);
}

std::optional<FFmpegToolchain> FFmpegToolchain::available() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path on failure skips the private folder.
    return available(error ? std::filesystem::path() : executable.parent_path(), processEnvironment());
}

} // namespace veradon
