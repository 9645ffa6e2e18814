#pragma once

#include <exception>
#include <memory>
#include <string>

#include "core/media/VideoContentExtracting.hpp"

namespace veradon {

// A media back end over two others: the primary (the in-process extractor) is asked first, the
// fallback (the FFmpeg extractor) when the primary fails or answers with nothing usable. Every
// metadata and fingerprint attempt is counted in ScanPerformanceMonitor::shared(). A cancellation
// is never answered by asking the fallback.
//
// Threading: no state besides the two back ends; calls may run at once as far as they allow.
class FallbackVideoContentExtractor final : public VideoContentExtracting {
public:
    FallbackVideoContentExtractor(std::shared_ptr<VideoContentExtracting> primary,
                                  std::shared_ptr<VideoContentExtracting> fallback);

    // "<primary>+<fallback>"
    std::string decoderName() const override { return decoderName_; }
    VideoMetadata metadata(const FileURL& url) override;
    VisualFingerprint fingerprint(const FileURL& url, VisualFingerprintMode mode,
                                  const std::optional<VisualFingerprint>& reusing) override;
    Bitmap thumbnail(const FileURL& url, double seconds, Size maximumSize) override;
    // Passed to both back ends.
    void forgetUpcomingSamples() override;

    // A duration of 0 or less, no frames, or no useful frame.
    static bool needsFallbackFingerprint(const VisualFingerprint& fingerprint);
    // A fingerprint the fallback is not asked about although it has no useful frame: at a known
    // duration, frames all too dark or too flat, or no frame at all where every requested sample was
    // read (the primary keeps no picture too flat to hash, so a black video gives none). The primary
    // returns such an answer only when it decoded and hashed every sample (a missing one is an
    // error), and the FFmpeg programs would decode the same pictures with the same libraries, after
    // a start that costs more than the decode itself.
    static bool isSettledFingerprint(const VisualFingerprint& fingerprint);
    // A failure of the primary that the fallback is not asked about: the file cannot be opened, is empty, of an
    // unknown or refused format, invalid at open or without a video track (the FFmpeg programs use
    // the same libraries and would give the same answer after a costly start), looks damaged, has
    // pictures too large to decode, or ran out of time (the fallback, with budgets of its own,
    // would answer only on a quieter machine; the error goes to the caller as it is, to be tried
    // again another time, never as a verdict on the file).
    static bool isSettledFailure(const std::exception_ptr& error);

    const std::shared_ptr<VideoContentExtracting> primary;
    const std::shared_ptr<VideoContentExtracting> fallback;

private:
    std::string decoderName_;
};

} // namespace veradon
