#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veradon::test {

// Generated videos in which only a small part moves over a still picture, and copies of them that
// an editor or a player's export gives: burned-in subtitles, or a second less at the end. H.264,
// 320×240, 10 frames per second.

// `seconds` of colour bars with a dark 20×30 box moving over them: crossing once in 4 s, bouncing
// from side to side and up and down in longer videos. True on success.
bool makeMovingBoxClip(const std::filesystem::path& output, double seconds);

// ffmpeg filters (each starting with a comma) drawing one line of words, `widths` wide, centred on a
// 320-pixel row at `top` while `shown` (an ffmpeg expression of t) holds: each word a white box
// on a black outline, so that no font is needed.
std::string wordLineFilters(int top, const std::string& shown, const std::vector<int>& widths);

// A copy of `input` with two lines of burned-in subtitles low in the picture (white words on a
// black outline, drawn as boxes so that no font is needed): one from 0.3 to 1.6 s, another from
// 2.2 to 3.5 s. True on success.
bool makeSubtitledCopy(const std::filesystem::path& input, const std::filesystem::path& output);

// A re-encoded copy of the first `seconds` of `input`. True on success.
bool makeCopyCutShort(const std::filesystem::path& input, const std::filesystem::path& output, double seconds);

} // namespace veradon::test
