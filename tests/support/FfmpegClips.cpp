/*
 * Runs the installed ffmpeg as a child process to make and rearrange test clips. Each maker builds
 * an argument list and passes it to runFfmpeg, which adds the common flags and reports plain true
 * or false. Without ffmpeg they all return false.
 */
#include "support/FfmpegClips.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "support/ChildProcess.hpp"

namespace veradon::test {

const std::filesystem::path& ffmpegProgram() {
    // Looked up once per process, so a later install goes unnoticed.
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
    // -y replaces an existing output, such as one left by a failed first try; -nostdin keeps
    // ffmpeg from waiting for input.
    std::vector<std::string> all{"-v", "error", "-nostdin", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    try {
        // A std::system_error counts as a failed run; other exceptions pass to the caller.
        return exitStatus(runProgram(ffmpegProgram(), all).termination) == 0;
    } catch (const std::system_error&) {
        return false;
    }
}

bool makeClip(const std::filesystem::path& output, const std::string& lavfiSource,
              const std::vector<std::string>& outputOptions) {
    std::vector<std::string> arguments{"-f", "lavfi", "-i", lavfiSource};
    arguments.insert(arguments.end(), outputOptions.begin(), outputOptions.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

// Both commands copy the streams, so only the rotation mark changes. The second runs only if the
// first fails, as it does where the option is unknown.
bool makeQuarterTurnCopy(const std::filesystem::path& input, const std::filesystem::path& output) {
    // FFmpeg 6+ sets the matrix with an input option (counter-clockwise degrees); 5.1 with the
    // stream's "rotate" tag (clockwise degrees).
    return runFfmpeg({"-display_rotation:v:0", "-90", "-i", input.string(), "-c", "copy", output.string()}) ||
           runFfmpeg({"-i", input.string(), "-c", "copy", "-metadata:s:v:0", "rotate=90", output.string()});
}

bool makeClipWithSound(const std::filesystem::path& output, const std::string& lavfiSource, double seconds) {
    const std::string length = std::to_string(seconds);
    // -t also bounds a picture source that has no end.
    return runFfmpeg({"-f", "lavfi", "-i", lavfiSource, "-f", "lavfi", "-i", "sine=frequency=440:duration=" + length,
                      "-t", length, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "50",
                      "-c:a", "aac", output.string()});
}

bool makeRemuxWithTracks(const std::filesystem::path& input, const std::filesystem::path& output, bool secondLanguage,
                         bool subtitles) {
    // Written beside the output, as "clip.mkv.srt" for "clip.mkv".
    std::filesystem::path srt = output;
    srt += ".srt";
    if (subtitles) {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // ffmpeg reads it.
        std::ofstream(srt) << "1\n00:00:00,500 --> 00:00:02,000\nHello there\n\n2\n00:00:02,500 --> 00:00:03,500\nGoodbye\n";
    }
    // The second track is the first's sound, echoed: as long as it and heard apart from it.
    std::vector<std::string> arguments = {"-i", input.string()};
    // This becomes input 1, which "1:s" below refers to.
    if (subtitles) arguments.insert(arguments.end(), {"-i", srt.string()});
    if (secondLanguage) arguments.insert(arguments.end(), {"-filter_complex", "[0:a]aecho=0.8:0.8:60:0.5[dub]"});
    // The order of the maps sets the order of the tracks: picture, first sound, echoed sound,
    // subtitles.
    arguments.insert(arguments.end(), {"-map", "0:v", "-map", "0:a"});
    if (secondLanguage) arguments.insert(arguments.end(), {"-map", "[dub]"});
    if (subtitles) arguments.insert(arguments.end(), {"-map", "1:s", "-c:s", "srt"});
    // Filtered sound cannot be copied, so the sound is encoded anew; the picture stays as it was.
    arguments.insert(arguments.end(), {"-c:v", "copy", "-c:a", "aac", output.string()});
    const bool made = runFfmpeg(arguments);
    std::error_code ignored;
    std::filesystem::remove(srt, ignored);
    return made;
}

bool makeRemuxWithEarlierSound(const std::filesystem::path& input, const std::filesystem::path& output,
                               double videoDelay) {
    // The offset applies only to the input after it, so the file is opened twice: with 0.5 the
    // picture comes half a second late and the sound, from input 1, on time.
    return runFfmpeg({"-itsoffset", std::to_string(videoDelay), "-i", input.string(), "-i", input.string(), "-map",
                      "0:v:0", "-map", "1:a:0", "-c", "copy", output.string()});
}

} // namespace veradon::test
