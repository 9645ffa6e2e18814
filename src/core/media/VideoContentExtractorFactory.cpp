#include "core/media/VideoContentExtractorFactory.hpp"

#include "core/media/FFmpegVideoExtractor.hpp"
#include "core/media/FallbackVideoContentExtractor.hpp"
#include "core/process/FoundationProcessRunner.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"

namespace veradon::VideoContentExtractorFactory {

std::shared_ptr<VideoContentExtracting> make(const std::optional<FFmpegToolchain>& toolchain) {
    VisualFingerprintExtractor::Options options;
    // A scan fingerprints most files of a library in one stage before the next: room for the
    // upcoming frames of about 4,800 files (about 27 kB each), held only from a file's fast
    // fingerprint to its verification. A file that finds no room is decoded again to be verified.
    options.upcomingSampleBytes = std::size_t{128} << 20;
    auto platform = std::make_shared<VisualFingerprintExtractor>(options);
    if (!toolchain) return platform;
    auto ffmpeg = std::make_shared<FFmpegVideoExtractor>(*toolchain, std::make_shared<FoundationProcessRunner>(kProcessTimeout));
    return std::make_shared<FallbackVideoContentExtractor>(std::move(platform), std::move(ffmpeg));
}

std::shared_ptr<VideoContentExtracting> makeDefault() { return make(FFmpegToolchain::available()); }

} // namespace veradon::VideoContentExtractorFactory
