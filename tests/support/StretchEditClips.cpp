/*
 * Produces videos that depart from a source or from each other only between two times, by
 * switching a filter on for that stretch. Each maker builds its ffmpeg inputs and filters, and
 * encode() adds the shared codec options and the output path before running it.
 */
#include "support/StretchEditClips.hpp"

#include <string>
#include <vector>

#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

const std::vector<std::string> kH264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

// The order matters: ffmpeg applies options to the next file named, so the codec options must
// follow the inputs and precede the output.
bool encode(std::vector<std::string> arguments, const std::filesystem::path& output) {
    arguments.insert(arguments.end(), kH264.begin(), kH264.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

} // namespace

bool makeEditWithOwnStretch(const std::filesystem::path& input, const std::filesystem::path& output,
                            double fromSeconds, double toSeconds) {
    // between() includes both ends: at 10 frames per second, 2 to 4 s covers 21 pictures, those at
    // 2.0 and 4.0 among them.
    const std::string shown = "between(t," + std::to_string(fromSeconds) + "," + std::to_string(toSeconds) + ")";
    return encode({"-i", input.string(), "-vf", "eq=brightness=-0.25:enable='" + shown + "'"}, output);
}

bool makeEditWithOtherFootage(const std::filesystem::path& input, const std::filesystem::path& output,
                              double fromSeconds, double toSeconds) {
    const std::string from = std::to_string(fromSeconds);
    const std::string to = std::to_string(toSeconds);
    // Standing after the first input, -t limits the endless zoom and not `input`. setpts moves the
    // zoom's first frame to `from`, scale2ref fits it to the size of `input`, and eof_action=pass
    // lets the main video go on once the zoom has ended.
    return encode({"-i", input.string(), "-t", std::to_string(toSeconds - fromSeconds), "-f", "lavfi", "-i",
                   "mandelbrot=s=320x240:r=10", "-filter_complex",
                   "[1]setpts=PTS-STARTPTS+" + from + "/TB[zoom];[zoom][0]scale2ref[other][main];[main][other]overlay=enable='between(t," +
                       from + "," + to + ")':eof_action=pass"},
                  output);
}

bool makeSlideshow(const std::filesystem::path& output, int photos, double secondsEach, std::optional<int> swapped) {
    const std::string length = std::to_string(photos * secondsEach);
    // One frame of the zoom every `secondsEach` seconds, each held until the next.
    const std::string slides = "mandelbrot=s=320x240:r=1/" + std::to_string(secondsEach) + ",fps=10";
    // The zoom never ends, so -t sets the length: 4 photos of 3 s give 12 s.
    if (!swapped) return encode({"-f", "lavfi", "-i", slides, "-t", length}, output);
    // Index 1 with 3 s each is replaced from 3 to 6 s.
    const std::string from = std::to_string(*swapped * secondsEach);
    const std::string to = std::to_string((*swapped + 1) * secondsEach);
    // The other photo: one generation of a cellular automaton, held over the swapped photo's time.
    const std::string graph = slides + "[slides];cellauto=s=320x240:r=10:rule=18:seed=5,trim=start=5:duration=0.1," +
                              "loop=loop=-1:size=1,setpts=N/10/TB[photo];[slides][photo]overlay=enable='between(t," +
                              from + "," + to + ")':shortest=1";
    return encode({"-f", "lavfi", "-i", graph, "-t", length}, output);
}

} // namespace veradon::test
