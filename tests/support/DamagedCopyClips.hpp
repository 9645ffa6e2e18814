#pragma once

#include <filesystem>

namespace veradon::test {

// Copies of a video as a faulty disk, download or transfer leaves them: the same size, the same
// stated length and bit rate, but some of its coded pictures broken.

// A byte-for-byte copy of `input` in which the last `bytes` bytes (at most all but the first 16)
// of `packets` video packets whose times lie in [`fromSeconds`, `toSeconds`) are flipped: the
// pictures there, and the ones that refer to them up to the next keyframe, decode with errors in
// their lower part. Needs ffprobe beside ffmpeg to find the packets. True on success, false when
// fewer packets lie in the stretch or a tool failed.
bool makeCopyWithFlippedBytes(const std::filesystem::path& input, const std::filesystem::path& output,
                              double fromSeconds, double toSeconds, int packets, int bytes);

// A re-encode of `input` at a higher quality (H.264, CRF 18) in which frames `firstFrame` to
// `lastFrame` all show frame `firstFrame`: a stretch frozen in place, the length unchanged. True on
// success.
bool makeCopyWithFrozenStretch(const std::filesystem::path& input, const std::filesystem::path& output, int firstFrame,
                               int lastFrame);

// A re-encode of `input` (H.264, CRF 23) in which the lower two thirds of frames `firstFrame` to
// `lastFrame` show frame `firstFrame`'s in inverted levels while the top moves on, as blocks decoded against lost references look, yet with no decode error: the length
// unchanged. True on success.
bool makeCopyWithGarbledStretch(const std::filesystem::path& input, const std::filesystem::path& output, int firstFrame,
                                int lastFrame);

} // namespace veradon::test
