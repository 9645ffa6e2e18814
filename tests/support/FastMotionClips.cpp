/*
 * Composes fast-moving test scenes as ffmpeg filter graphs and encodes them, then makes everyday
 * copies from a table of output options. Each scene function returns a graph whose last output has
 * no label, so that a wrapper can append one and overlay the scene on others. graph() picks the
 * composition for a motion, and makeFastMotionSource adds sound and a length.
 */
#include "support/FastMotionClips.hpp"

#include "support/FfmpegClips.hpp"

namespace veradon::test {

namespace {

// Shared by the scenes and word strips, so that overlaid layers step frame by frame together.
const std::string kRate = "24000/1001";

// A detailed picture three times as wide as the frame panning by 420 pixels a second.
std::string panning() {
    // The left edge runs from 0 to 960, the last place where 320 columns still fit in 1280, and
    // jumps back after 960 / 420, about 2.3 s.
    return "testsrc2=s=1280x240:r=" + kRate + ",crop=320:240:x='mod(t*420,960)':y=0";
}

// Cells of a game of life, reborn and dying every frame.
std::string particles() {
    // The fixed seed starts every run from the same cells.
    return "life=s=320x240:r=" + kRate + ":mold=10:ratio=0.2:seed=7:death_color=#203060:life_color=#ffd040:"
           "mold_color=#a02020,format=yuv420p";
}

// Colour bars with a dark box bouncing fast over them.
std::string bouncingBox() {
    // x swings between 280 and 0 and y between 180 and 0, so the 40×60 box touches the frame's
    // edges but never leaves it.
    return "smptebars=s=320x240:r=" + kRate + "[bars];color=c=0x181818:s=40x60:r=" + kRate +
           "[box];[bars][box]overlay=x='abs(mod(t*300,560)-280)':y='abs(mod(t*200,360)-180)'";
}

// A strip of `width` × 30 black pixels with white word boxes of the given widths on it, 8 apart.
std::string wordStrip(int width, const std::vector<int>& words) {
    std::string strip = "color=c=black:s=" + std::to_string(width) + "x30:r=" + kRate;
    // The strip must hold all its words: 40, 62, 30, 54, 70, 36 and 48 end at 8 + 340 + 6 * 8 =
    // 396, within the 420 given below.
    int left = 8;
    for (const int word : words) {
        strip += ",drawbox=x=" + std::to_string(left) + ":y=4:w=" + std::to_string(word) + ":h=22:c=white:t=fill";
        left += word + 8;
    }
    return strip;
}

// `scene` (a filter graph ending in one unlabelled output) with two lines of words crossing it, one
// each way.
std::string withMovingText(const std::string& scene) {
    // Both strips start and end out of sight. The top one goes from x = 320 to -440, beyond its
    // width of 420; the bottom one from -360, its own width, to 360.
    return scene + "[scene];" + wordStrip(420, {40, 62, 30, 54, 70, 36, 48}) + "[top];" +
           wordStrip(360, {58, 34, 66, 44, 50, 30}) +
           "[bottom];[scene][top]overlay=x='320-mod(t*260,760)':y=30[over];"
           "[over][bottom]overlay=x='mod(t*190,720)-360':y=190";
}

// Three scenes, each moving on its own, cut every 4 frames.
std::string cuts() {
    // Frames 0 to 3 show the pan, 4 to 7 the cells, 8 to 11 the box, and frame 12 the pan again.
    return panning() + "[a];" + particles() + "[b];" + bouncingBox() +
           "[c];[a][b]overlay=enable='eq(mod(floor(n/4),3),1)'[ab];[ab][c]overlay=enable='eq(mod(floor(n/4),3),2)'";
}

std::string graph(FastMotion motion) {
    switch (motion) {
    case FastMotion::pans: return panning();
    case FastMotion::cuts: return cuts();
    case FastMotion::movingText: return withMovingText(panning());
    case FastMotion::particles: return particles();
    // Both functions' labels end up in one graph here, so their names must stay distinct.
    case FastMotion::everything: return withMovingText(cuts());
    }
    return panning();
}

} // namespace

std::string fastMotionName(FastMotion motion) {
    switch (motion) {
    case FastMotion::pans: return "pans";
    case FastMotion::cuts: return "cuts";
    case FastMotion::movingText: return "moving-text";
    case FastMotion::particles: return "particles";
    case FastMotion::everything: return "everything";
    }
    return "pans";
}

bool makeFastMotionSource(const std::filesystem::path& output, FastMotion motion, double seconds) {
    const std::string length = std::to_string(seconds);
    // Neither input has a length of its own; -t ends the encode.
    return runFfmpeg({"-f", "lavfi", "-i", graph(motion), "-f", "lavfi", "-i", "sine=frequency=440", "-t", length,
                      "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", output.string()});
}

bool makeFineCellsClip(const std::filesystem::path& output, double seconds, int seed) {
    // Each cell becomes 4×4 pixels; neighbour scaling keeps its edges hard.
    return runFfmpeg({"-f", "lavfi", "-i",
                      "life=s=40x30:r=25:ratio=0.5:seed=" + std::to_string(seed) +
                          ":death_color=#000000:life_color=#ffffff,scale=160:120:flags=neighbor,format=yuv420p",
                      "-t", std::to_string(seconds), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                      output.string()});
}

const std::vector<EverydayCopy>& everydayCopies() {
    // Sizes assume a 320×240 source. Where the sound is copied, the target container takes the
    // source's AAC.
    static const std::vector<EverydayCopy> copies{
        {"half-size", ".mp4", {"-vf", "scale=160:120", "-c:v", "libx264", "-preset", "veryfast", "-c:a", "copy"}},
        {"quarter-size", ".mp4", {"-vf", "scale=80:60", "-c:v", "libx264", "-preset", "veryfast", "-c:a", "copy"}},
        {"hevc", ".mp4",
         {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-tag:v", "hvc1", "-c:a", "copy"}},
        {"webm", ".webm",
         {"-c:v", "libvpx-vp9", "-b:v", "400k", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"}},
        {"mkv", ".mkv", {"-c:v", "libx264", "-preset", "veryfast", "-crf", "28", "-c:a", "copy"}},
        {"avi", ".avi", {"-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame"}},
        {"wmv", ".wmv", {"-c:v", "wmv2", "-q:v", "5", "-c:a", "wmav2"}},
        {"mpeg-ps", ".mpg", {"-c:v", "mpeg2video", "-q:v", "5", "-c:a", "mp2", "-f", "vob"}},
        {"12-fps", ".mp4", {"-vf", "fps=12", "-c:v", "libx264", "-preset", "veryfast", "-c:a", "copy"}},
        {"muted", ".mp4", {"-an", "-c:v", "libx264", "-preset", "veryfast", "-crf", "26"}},
    };
    return copies;
}

bool makeEverydayCopy(const std::filesystem::path& source, const std::filesystem::path& output, const EverydayCopy& copy) {
    // ffmpeg chooses the container by the output's extension unless the options name one, so the
    // caller must put copy.extension on `output`.
    std::vector<std::string> arguments{"-i", source.string()};
    arguments.insert(arguments.end(), copy.options.begin(), copy.options.end());
    arguments.push_back(output.string());
    return runFfmpeg(arguments);
}

} // namespace veradon::test
