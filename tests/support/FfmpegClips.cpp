#include "support/FfmpegClips.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace veradon::test {

const std::filesystem::path& ffmpegProgram() {
    static const std::filesystem::path program = [] {
        const std::filesystem::path candidate = "/usr/bin/ffmpeg";
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        return std::filesystem::path();
    }();
    return program;
}

bool runFfmpeg(const std::vector<std::string>& arguments) {
    if (ffmpegProgram().empty()) return false;
    std::vector<std::string> all{ffmpegProgram().string(), "-v", "error", "-nostdin", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool makeClip(const std::filesystem::path& output, const std::string& lavfiSource,
              const std::vector<std::string>& outputOptions) {
    std::vector<std::string> arguments{"-f", "lavfi", "-i", lavfiSource};
    arguments.insert(arguments.end(), outputOptions.begin(), outputOptions.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

bool makeQuarterTurnCopy(const std::filesystem::path& input, const std::filesystem::path& output) {
    // FFmpeg 6+ sets the matrix with an input option (counter-clockwise degrees); 5.1 with the
    // stream's "rotate" tag (clockwise degrees).
    return runFfmpeg({"-display_rotation:v:0", "-90", "-i", input.string(), "-c", "copy", output.string()}) ||
           runFfmpeg({"-i", input.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", output.string()});
}

} // namespace veradon::test
