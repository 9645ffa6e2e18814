#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace veradon::test {

// The ffmpeg program that makes video fixtures at test time, or an empty path when it is missing
// (tests that need clips then skip).
const std::filesystem::path& ffmpegProgram();

// Runs ffmpeg with "-v error -nostdin -y" followed by `arguments` (no shell). True on exit code 0.
bool runFfmpeg(const std::vector<std::string>& arguments);

// Makes `output` from a lavfi source with extra output options, e.g.
// makeClip(out, "testsrc2=size=320x240:rate=25:duration=4", {"-c:v", "libx264"}). True on success.
bool makeClip(const std::filesystem::path& output, const std::string& lavfiSource,
              const std::vector<std::string>& outputOptions);

// Copies `input` to `output` without re-encoding, adding a display matrix that turns the picture a
// quarter turn clockwise for display. True on success.
bool makeQuarterTurnCopy(const std::filesystem::path& input, const std::filesystem::path& output);

// A video of `seconds` made from `lavfiSource` with a sine sound of the same length, H.264 and AAC
// in MP4. True on success.
bool makeClipWithSound(const std::filesystem::path& output, const std::string& lavfiSource, double seconds);

// Copies the video and sound of `input` into `output` (Matroska) without re-encoding either, the
// video starting `videoDelay` seconds after the sound, as a remux that keeps the sound's pre-roll
// does. True on success.
bool makeRemuxWithEarlierSound(const std::filesystem::path& input, const std::filesystem::path& output,
                               double videoDelay);

// Copies the video and sound of `input` into `output` (Matroska) without re-encoding the video,
// adding a second sound track of another pitch (a dubbed language) where `secondLanguage` and a
// subtitle track of two lines (from an SRT file written beside `output`) where `subtitles`, as a
// remux that gathers a film's tracks does. True on success.
bool makeRemuxWithTracks(const std::filesystem::path& input, const std::filesystem::path& output, bool secondLanguage,
                         bool subtitles);

} // namespace veradon::test

// Skips the current test when ffmpeg is not installed.
#define VERADON_REQUIRE_FFMPEG()                                                     \
    do {                                                                             \
        if (::veradon::test::ffmpegProgram().empty()) GTEST_SKIP() << "ffmpeg is not installed"; \
    } while (false)
