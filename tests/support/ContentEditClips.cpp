/*
 * Makes its clips by handing argument lists to runFfmpeg, whose result becomes the returned bool.
 * A maker that needs an intermediate file puts it beside an output under a name built from that
 * output, chains its runs with && so that a failed run skips the rest, and removes the file
 * whether or not they succeeded.
 */
#include "support/ContentEditClips.hpp"

#include <cstdio>

#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

// The 320-pixel window has 960 pixels to cross, which takes 60 seconds at this pace. The crop
// filter clamps x after that, so a longer clip ends on a still picture.
bool makeSlowPan(const std::filesystem::path& output, int seconds, int rate, int crf) {
    // One still test pattern four times the frame's width, drawn once and crossed at 16 pixels a
    // second.
    std::filesystem::path still = output;
    still += ".still.png";
    const bool made =
        runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x240", "-frames:v", "1", still.string()}) &&
        runFfmpeg({"-loop", "1", "-framerate", std::to_string(rate), "-i", still.string(), "-t", std::to_string(seconds), "-vf",
                   "crop=320:240:x=16*t:y=0", "-c:v", "libx264", "-crf", std::to_string(crf), "-pix_fmt", "yuv420p",
                   output.string()});
    std::error_code ignored;
    std::filesystem::remove(still, ignored);
    return made;
}

bool makeCopyWithMiddleCut(const std::filesystem::path& input, const std::filesystem::path& output, double length,
                           double cut, int crf) {
    // A length of 10 and a cut of 2 drop the pictures from 4.000 to 6.000.
    const std::string from = decimal((length - cut) / 2);
    const std::string to = decimal((length + cut) / 2);
    // Dropping frames leaves a hole in the timestamps, which setpts closes by numbering the kept
    // frames anew. The commas inside between() are escaped because a bare comma would end the
    // filter.
    return runFfmpeg({"-i", input.string(), "-vf",
                      "select=not(between(t\\," + from + "\\," + to + ")),setpts=N/FRAME_RATE/TB", "-an", "-c:v", "libx264",
                      "-crf", std::to_string(crf), "-pix_fmt", "yuv420p", output.string()});
}

bool makeCopiesCutAtOppositeEnds(const std::filesystem::path& cutAtStart, const std::filesystem::path& cutAtEnd,
                                 double length, double cut) {
    // A zoom four times slower than the source's own, so that samples a few tenths of a second
    // apart still look alike.
    std::filesystem::path source = cutAtEnd;
    source += ".source.mp4";
    // With length 10 and cut 2 the source runs 12 seconds: the first copy holds seconds 2 to 12
    // and the second 0 to 10.
    const bool made =
        runFfmpeg({"-f", "lavfi", "-i", "mandelbrot=size=320x240:rate=25:end_pts=1600", "-t", decimal(length + cut), "-c:v",
                   "libx264", "-crf", "12", "-pix_fmt", "yuv420p", source.string()}) &&
        runFfmpeg({"-ss", decimal(cut), "-i", source.string(), "-t", decimal(length), "-c:v", "libx264", "-crf", "20", "-pix_fmt",
                   "yuv420p", cutAtStart.string()}) &&
        runFfmpeg({"-i", source.string(), "-t", decimal(length), "-c:v", "libx264", "-crf", "18", "-pix_fmt", "yuv420p",
                   cutAtEnd.string()});
    std::error_code ignored;
    std::filesystem::remove(source, ignored);
    return made;
}

bool makeMutedCopy(const std::filesystem::path& input, const std::filesystem::path& output) {
    return runFfmpeg({"-i", input.string(), "-map", "0:v", "-c:v", "copy", "-an", output.string()});
}

bool makeReencodeWithTrack(const std::filesystem::path& input, const std::filesystem::path& output, int crf,
                           double seconds, const std::string& sound) {
    // The -t bound also ends the sound, since a lavfi source such as anullsrc has no end of its
    // own.
    return runFfmpeg({"-i", input.string(), "-f", "lavfi", "-i", sound, "-map", "0:v", "-map", "1:a", "-t", decimal(seconds), "-c:v",
                      "libx264", "-crf", std::to_string(crf), "-pix_fmt", "yuv420p", "-c:a", "aac", output.string()});
}

} // namespace veradon::test
