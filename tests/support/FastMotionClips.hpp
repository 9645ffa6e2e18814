#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veradon::test {

// Generated sources in which much of the picture changes from one frame to the next, and the copies
// of them people keep. 320×240, 24000/1001 frames per second, H.264 with a sine sound, in MP4.

// What moves in a fast-moving source.
enum class FastMotion {
    pans,       // a detailed picture panning by 17 pixels a frame, jumping back every 2.3 s
    cuts,       // three moving scenes, a cut every 4 frames
    movingText, // two lines of words (boxes, no font needed) crossing a panning picture each way
    particles,  // hundreds of small cells born and dying every frame over a still ground
    everything, // the cuts, with the lines of words over them
};

// A source of `seconds` showing `motion`. True on success.
bool makeFastMotionSource(const std::filesystem::path& output, FastMotion motion, double seconds);

// A 160×120 clip of `seconds` at 25 frames per second, H.264 without sound: 4×4 cells of a game of
// life over the whole picture, born and dying with every frame (fine detail that changes all over),
// its first cells drawn from `seed`. True on success.
bool makeFineCellsClip(const std::filesystem::path& output, double seconds, int seed = 9);

// The name of `motion` as a file name part ("pans", "moving-text", ...).
std::string fastMotionName(FastMotion motion);

// One kind of copy: its name, its file extension and the ffmpeg output options that make it.
struct EverydayCopy {
    std::string name;
    std::string extension; // ".mp4", ".avi", ...
    std::vector<std::string> options;
};

// Half and quarter size, HEVC, VP9 in WebM, Matroska, MPEG-4 Part 2 in AVI, WMV in ASF (whose
// container counts a pre-roll), MPEG-2 in an MPEG program stream, 12 frames per second, and muted.
const std::vector<EverydayCopy>& everydayCopies();

// Makes `copy` of `source` at `output`. True on success.
bool makeEverydayCopy(const std::filesystem::path& source, const std::filesystem::path& output, const EverydayCopy& copy);

} // namespace veradon::test
