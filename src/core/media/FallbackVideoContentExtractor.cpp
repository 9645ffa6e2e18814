#include "core/media/FallbackVideoContentExtractor.hpp"

#include <optional>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/model/video/VideoMetadata.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "platform/image/Bitmap.hpp"
#include "platform/media/MediaError.hpp"

namespace veradon {

FallbackVideoContentExtractor::FallbackVideoContentExtractor(std::shared_ptr<VideoContentExtracting> primaryExtractor,
                                                             std::shared_ptr<VideoContentExtracting> fallbackExtractor)
    : primary(std::move(primaryExtractor)),
      fallback(std::move(fallbackExtractor)),
      decoderName_(primary->decoderName() + "+" + fallback->decoderName()) {}

namespace {

// The rule all three operations share: the primary's answer when it is usable; otherwise the
// fallback's; when the fallback fails too, the primary's unusable answer if there was one, else the
// fallback's error. A cancellation ends the operation at once, and so does a failure that the
// fallback, built on the same libraries, would only repeat (see isSettledFailure). A fallback that
// ran out of time fails the operation with its error: on a quiet machine it would have answered,
// so the primary's unusable answer would stand only while the machine is busy.
template <typename Result, typename AskPrimary, typename AskFallback, typename IsUsable, typename OnFallback>
Result withFallback(AskPrimary askPrimary, AskFallback askFallback, IsUsable isUsable, OnFallback onFallback) {
    std::optional<Result> first;
    try {
        first = askPrimary();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        if (FallbackVideoContentExtractor::isSettledFailure(std::current_exception())) throw;
        // The fallback decides.
    }
    if (first && isUsable(*first)) return std::move(*first);

    onFallback();
    try {
        return askFallback();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        if (first && !VideoContentExtracting::ranOutOfTime(std::current_exception())) return std::move(*first);
        throw;
    }
}

} // namespace

bool FallbackVideoContentExtractor::isSettledFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const VisualFingerprintError& e) {
        return e.errorCase() != VisualFingerprintError::Case::imageCouldNotBeRead;
    } catch (const MediaError& e) {
        return e.kind() == MediaError::Kind::unavailable || e.kind() == MediaError::Kind::notAVideo ||
               e.kind() == MediaError::Kind::noVideoStream ||
               e.kind() == MediaError::Kind::tooLarge || e.kind() == MediaError::Kind::timedOut;
    } catch (...) {
        return false;
    }
}

bool FallbackVideoContentExtractor::needsFallbackFingerprint(const VisualFingerprint& fingerprint) {
    return fingerprint.duration <= 0 || fingerprint.frames.empty() || fingerprint.usefulFrames().empty();
}

bool FallbackVideoContentExtractor::isSettledFingerprint(const VisualFingerprint& fingerprint) {
    if (!(fingerprint.duration > 0)) return false;
    // Pictures too flat are not kept: every sample read, none kept, is a black or one-colour video.
    return !fingerprint.frames.empty() || (fingerprint.requestedSamples > 0 && fingerprint.unreadableSamples == 0);
}

VideoMetadata FallbackVideoContentExtractor::metadata(const FileURL& url) {
    ScanPerformanceMonitor::shared().recordPrimaryMetadataAttempt();
    return withFallback<VideoMetadata>(
        [&] { return primary->metadata(url); }, [&] { return fallback->metadata(url); },
        [](const VideoMetadata& m) { return m.duration > 0 && m.width >= 1 && m.height >= 1; },
        [] { ScanPerformanceMonitor::shared().recordFallbackMetadataAttempt(); });
}

VisualFingerprint FallbackVideoContentExtractor::fingerprint(const FileURL& url, VisualFingerprintMode mode,
                                                             const std::optional<VisualFingerprint>& reusing) {
    ScanPerformanceMonitor::shared().recordPrimaryFingerprintAttempt();
    return withFallback<VisualFingerprint>(
        [&] { return primary->fingerprint(url, mode, reusing); }, [&] { return fallback->fingerprint(url, mode, reusing); },
        [](const VisualFingerprint& f) { return !needsFallbackFingerprint(f) || isSettledFingerprint(f); },
        [] { ScanPerformanceMonitor::shared().recordFallbackFingerprintAttempt(); });
}

Bitmap FallbackVideoContentExtractor::thumbnail(const FileURL& url, double seconds, Size maximumSize) {
    return withFallback<Bitmap>(
        [&] { return primary->thumbnail(url, seconds, maximumSize); },
        [&] { return fallback->thumbnail(url, seconds, maximumSize); },
        [](const Bitmap& image) { return image.width() > 0 && image.height() > 0; }, [] {});
}

void FallbackVideoContentExtractor::forgetUpcomingSamples() {
    primary->forgetUpcomingSamples();
    fallback->forgetUpcomingSamples();
}

} // namespace veradon
