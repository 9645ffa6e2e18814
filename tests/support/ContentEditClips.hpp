#pragma once

#include <filesystem>
#include <string>

namespace veradon::test {

// Clips whose copies hold less than their originals: a stretch cut from the middle, the sound
// dropped; and copies that only seem to hold more, with a track that holds no sound.

// A slow pan of `seconds` across a still test pattern (320×240 out of 1280×240, `rate` frames a
// second, H.264 at CRF `crf`). True on success.
bool makeSlowPan(const std::filesystem::path& output, int seconds, int rate, int crf);

// A re-encode of `input` at CRF `crf` without the `cut` seconds that centre on its middle (of
// `length` seconds), the pictures after the cut moved up to close the gap. True on success.
bool makeCopyWithMiddleCut(const std::filesystem::path& input, const std::filesystem::path& output, double length,
                           double cut, int crf);

// Two re-encodes of one slow fractal zoom, `length` seconds each, the one cut `cut` seconds at its
// start (CRF 20) and the other at its end (CRF 18): one length, and each lacks pictures at one end
// that the other shows, though their samples still look alike. True on success.
bool makeCopiesCutAtOppositeEnds(const std::filesystem::path& cutAtStart, const std::filesystem::path& cutAtEnd,
                                 double length, double cut);

// `input`'s video stream copied without re-encoding, and no sound: a muted export. True on success.
bool makeMutedCopy(const std::filesystem::path& input, const std::filesystem::path& output);

// A re-encode of `input`'s first `seconds` at CRF `crf` that carries, in place of any sound of its
// own, an AAC track made from the lavfi source `sound`: "anullsrc" for an export that adds a track
// of digital silence, a faint "anoisesrc" for one of dither. True on success.
bool makeReencodeWithTrack(const std::filesystem::path& input, const std::filesystem::path& output, int crf,
                           double seconds, const std::string& sound);

} // namespace veradon::test
