#pragma once

#include <filesystem>

namespace veradon::test {

// Generated pairs of different videos whose pictures are alike in every sample, of which a careful
// person keeps both. H.264, 10 frames per second unless said otherwise.

// A 6-s, 320×240 lyric video of song `song` (0 or 1): lines of words (white boxes on a black
// outline, no font needed) over one textured background panning to the left; the two songs show
// other words at other times. True on success.
bool makeLyricVideo(const std::filesystem::path& output, int song);

// The sizes of a game level's figures: large, a 16×24 player and 20×20 enemies; small, an 8×12
// player and 10×10 enemies, each about a pixel of a 32×32 picture of the level.
enum class SpriteSize { large, small };

// A 6-s, 320×240 play of one game level: three enemies on fixed patrols and a player whose path
// depends on `play`: 0 and 1 run and jump on the level's ground and platforms, 2 and 3 fly high
// above them. True on success.
bool makeGameLevelPlay(const std::filesystem::path& output, int play, SpriteSize sprites = SpriteSize::large);

// A 12-s, 640×360 lyric video at 25 frames per second made from one template: a blurred colourful
// still panning slowly to the left, a title card until 2.5 s, then a line of words every 4.3 s,
// each centred in the picture (white letters on a thin black outline, drawn in subtitleFont());
// `song` 0 and 1 show other titles and lines of about the same lengths. False when the font is not
// installed or making it failed.
bool makeTemplateLyricVideo(const std::filesystem::path& output, int song);

// A play of one single-screen level of tiles, 640×360: a 16×24 player running and jumping along a
// path of its own (`play` 0 or 1), three 16×16 enemies walking the same patrols in every play, and a
// score in the corner that grows by a coin (an 8×8 box) at other moments in each play. Play 0 lasts
// 12 s, play 1 a fifth of a second longer, as two plays of one level end apart. True on success.
bool makeTiledLevelPlay(const std::filesystem::path& output, int play);

// A 100-s, 160×120 edit of a figure walking over a panning background. `take` 0: one take all
// through; 1: another walk from 46 to 54 s; 2: another walk from 86 s to the end. True on success.
bool makeEditCut(const std::filesystem::path& output, int take);

// A copy of `input` re-encoded at `rate` frames per second (frames repeated or dropped, as a
// converter does), H.264. True on success.
bool makeCopyAtFrameRate(const std::filesystem::path& input, const std::filesystem::path& output, int rate);

} // namespace veradon::test
