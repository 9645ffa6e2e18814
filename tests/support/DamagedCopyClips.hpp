#pragma once

#include <filesystem>

namespace veradon::test {

// Copies of a video as a faulty disk, download or transfer leaves them: the same size, the same
// stated length and bit rate, but some of its coded pictures broken.

// A byte-for-byte copy of `input` in which `packets` video packets whose times lie in
// [`fromSeconds`, `toSeconds`) have up to 300 of their bytes flipped (a few bytes in from each
// packet's start, so that the packet still parses as one): the pictures there and the ones that
// refer to them decode with errors. Needs ffprobe beside ffmpeg to find the packets. True on
// success, false when fewer packets lie in the stretch or a tool failed.
bool makeCopyWithFlippedBytes(const std::filesystem::path& input, const std::filesystem::path& output,
                              double fromSeconds, double toSeconds, int packets);

} // namespace veradon::test
