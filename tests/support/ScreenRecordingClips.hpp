#pragma once

#include <filesystem>

namespace veradon::test {

// A screen recording as a user makes one: an editor window in a dark theme on a still, dim patterned
// desktop, a few lines of code typed into it word by word over the first 6 s and then left on
// screen, a fade from black over the first second and to black over the last, with a tone as its
// sound: a dark picture, whose fades stand only a few levels above black for many frames. 12 s,
// 640×360, 30 frames per second, H.264 (CRF 18, one encoder thread, so the bytes are the same at
// every run) and AAC in MP4. The letters are drawn in subtitleFont(). True on success.
bool makeScreenRecording(const std::filesystem::path& output);

// The same editor window on a lighter patterned desktop under still grain (ffmpeg's noise filter at
// strength 30), `seconds` long with no fades: the first picture is held until the typing starts
// `typingFrom` seconds in, and the last one from when the typing ends. True on success.
bool makeHeldScreenRecording(const std::filesystem::path& output, double seconds, double typingFrom);

} // namespace veradon::test
