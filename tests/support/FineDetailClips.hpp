#pragma once

#include <filesystem>

namespace veradon::test {

// Small generated clips of fine detail, as of leaves, that a smaller re-encode blurs: 160×120, 25
// frames per second, MPEG-4 Part 2 without sound (AVI or MP4, as the name of `output` says).

// A clip of `seconds`: a cellular automaton (rule 30, its first row drawn from `seed`) whose rows
// of cells about 2.5 pixels across scroll up, under a slow zoom in and out (fine detail all over).
// True on success.
bool makeZoomedAutomatonClip(const std::filesystem::path& output, double seconds, int seed);

// A clip of `seconds`: a still picture of fine leaves in which one branch, 70×50 pixels, sways by
// two pixels, under a light film grain (a scene that hardly moves). True on success.
bool makeSwayingLeavesClip(const std::filesystem::path& output, double seconds);

} // namespace veradon::test
