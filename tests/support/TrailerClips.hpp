#pragma once

#include <filesystem>

namespace veradon::test {

// A film trailer as people keep it: 11 s of eleven shots of 0.6 to 1.4 s each (fractal zooms,
// drifting gradients, cells of a game of life, a pan over a gradient, a rolling automaton, title
// cards, a turning pattern, a figure crossing a dark room), each graded dark (low gamma and
// contrast, muted colours) with film grain between the black bars of a wide screen, cut hard from
// one to the next. 320×240 at 24000/1001 frames per second,
// MPEG-4 Part 2 (an Xvid tag) in AVI with a rumbling AC-3 sound, or MP3 where ffmpeg has no AC-3
// encoder. True on success.
bool makeDarkTrailer(const std::filesystem::path& output);

} // namespace veradon::test
