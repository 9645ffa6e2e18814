#pragma once

#include <filesystem>

namespace veradon::test {

// Generated videos in which one still background fills most of the picture, as security cameras,
// lectures and screen recordings give: the videos of one scene share the background and differ
// only in what moves over it, so their pictures are nearly equal in every frame. Each is 4 s at 10
// frames per second, 320×240, H.264.
enum class BackgroundScene {
    noisyStill,      // a textured still scene with sensor noise; 0: a box crossing left to right,
                     // 1: another box crossing right to left lower down, 2: nothing moving
    colorBars,       // a still color-bar picture; 0 and 1: two different small moving insets
    whiteboard,      // a framed white board; 0 and 1: different lines of writing appear, a pen moves
    screenRecording, // toolbar, sidebar and white page; 0 and 1: different documents scroll
};

// Makes video `variant` of a scene (see BackgroundScene) at `output`. True on success.
bool makeSharedBackgroundClip(const std::filesystem::path& output, BackgroundScene scene, int variant);

// A heavily compressed, shrunken copy of `input` (x264 CRF 38 at 160×90, another aspect ratio).
bool makeHeavilyCompressedCopy(const std::filesystem::path& input, const std::filesystem::path& output);

} // namespace veradon::test
