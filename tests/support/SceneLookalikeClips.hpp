#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace veradon::test {

// Different videos of one scene that a careful person keeps both of, alike in most of their
// pictures: what differs is small, or dark against bright, or shows only over a stretch. H.264,
// 320×240.

// A 24-s recording at `rate` frames per second of one text editor (toolbar, sidebar, white page)
// in which lines of words are typed one word at a time; `text` 0 and 1 type other words at the same
// pace. True on success.
bool makeEditorRecording(const std::filesystem::path& output, int text, int rate);

// 30 s of one still camera at 10 frames per second over a textured scene with sensor noise, in
// which a small far figure (6×16) walks across: `walk` 0 from 3 to 12 s left to right, 1 from 16
// to 25 s right to left. True on success.
bool makeStillCameraWalk(const std::filesystem::path& output, int walk);

// Colours of the bouncing ball, as ffmpeg takes them: yellow; navy blue, far darker; and lilac, of the
// yellow's brightness (BT.601 luma 202 of both), so that only colour tells the two apart.
inline constexpr const char* kYellowBall = "0xFFD700";
inline constexpr const char* kNavyBall = "0x000080";
inline constexpr const char* kLilacBall = "0xFFA5FF";

// A 12-s animation at 10 frames per second of a small ball (16 pixels across) of `colour` bouncing
// over a still lawn under a sky with a large cloud drifting across, drawn at `width` × `height`
// (the ball a fifteenth of the height across). True on success.
bool makeBouncingBall(const std::filesystem::path& output, const std::string& colour, int width = 320, int height = 240);

// A 10-s walk at 10 frames per second through one furnished room (a wall with a window and a
// picture, a floor, a shelf) by a figure (24×72) in a shirt of `shirtColour` (as ffmpeg takes it),
// the same figure on the same path in every walk. True on success.
bool makeRoomWalk(const std::filesystem::path& output, const std::string& shirtColour);

// A near-still gradient between two pale colours (0xRRGGBB): along the line from its start to its
// end, or round its start out to the distance of its end. Points are in shares of the picture's
// width and height; the start drifts right by `drift` pixels a second (a slow pan, from a few).
struct PaleGradient {
    enum class Shape { linear, radial };
    Shape shape = Shape::radial;
    std::uint32_t from = 0xE0D0EC;
    std::uint32_t to = 0xF4ECF8;
    int width = 320;
    int height = 240;
    double x0 = 0.5;
    double y0 = 0.5;
    double x1 = 1.0;
    double y1 = 1.0;
    double drift = 1.0;
    int rate = 25; // frames per second
};

// A 6-s clip of `gradient`. True on success.
bool makePaleGradient(const std::filesystem::path& output, const PaleGradient& gradient);

// A lyric video at 10 frames per second, `seconds` long (at least 8): a textured background panning
// to the left, 6 s of it alone, then lines of words (white boxes on a black outline) changing every
// 3 s; `song` 0 and 1 show other words. True on success.
bool makeLyricVideoWithIntro(const std::filesystem::path& output, int song, int seconds);

// A 30-s, 640×360 recording at 25 frames per second of one framed whiteboard on which a marker (a
// dark 12×30 block) sweeps along four lines the same way in every lesson, while the lines of writing
// appear at 0, 6, 12 and 18 s; `lesson` 0 and 1 write other words, each lesson's first or second
// line of a pair the longer. False when the subtitle font is not installed or making it failed.
bool makeWhiteboardLesson(const std::filesystem::path& output, int lesson);

// A 20-s, 640×360 broadcast at 25 frames per second of one striped pitch with its white lines,
// panned to and fro the same way in every match, with one scoreboard in a corner; ten players of two
// teams (14×30 blocks) run over it, other ways in `match` 0 and 1. True on success.
bool makeFootballMatch(const std::filesystem::path& output, int match);

} // namespace veradon::test
