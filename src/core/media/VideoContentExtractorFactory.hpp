#pragma once

#include <memory>
#include <optional>

#include "core/media/FFmpegToolchain.hpp"
#include "core/media/VideoContentExtracting.hpp"

namespace veradon {

// Builds the media back end both programs use.
namespace VideoContentExtractorFactory {

// The time-out of every ffmpeg and ffprobe run, in seconds.
inline constexpr double kProcessTimeout = 120;

// The in-process extractor alone when no FFmpeg tools are found (FFmpegToolchain::available()),
// else a fallback extractor asking the in-process extractor first and the FFmpeg extractor second.
// The lookup happens once, here. Never throws.
std::shared_ptr<VideoContentExtracting> makeDefault();

// The same with a given lookup result.
std::shared_ptr<VideoContentExtracting> make(const std::optional<FFmpegToolchain>& toolchain);

} // namespace VideoContentExtractorFactory

} // namespace veradon
