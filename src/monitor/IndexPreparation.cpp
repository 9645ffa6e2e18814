/*
 * Brings one asset's fingerprints up to the requested stages and then marks it ready in the store.
 * The mark comes last, so a failure or cancellation on the way skips it.
 */
#include "monitor/IndexPreparation.hpp"

#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

namespace {

constexpr auto kNotApplicable = VideoAsset::ProbeFingerprintAvailability::notApplicable;

// The probe step runs whatever the mask holds; the bits in `stages` add the fast and verification
// steps, each working on the asset the step before returned.
VideoAsset fingerprinted(const VideoScanner& scanner, const VideoAsset& asset, std::int32_t stages) {
    VideoAsset result = scanner.ensureProbeFingerprint(asset, true);
    if (stages & FingerprintStore::kEnrichFastFingerprint) result = scanner.ensureFastFingerprint(result, true);
    if (stages & FingerprintStore::kEnrichVerificationFingerprint) {
        result = scanner.ensureVerificationFingerprint(result, true);
    }
    return result;
}

} // namespace

VideoAsset IndexPreparation::prepareVisualFingerprintsForIndex(const VideoScanner& scanner, const VideoAsset& asset,
                                                               std::int32_t stages) {
    VideoAsset result = asset;
    if (asset.probeFingerprintAvailability() != kNotApplicable) {
        try {
            result = fingerprinted(scanner, asset, stages);
        } catch (const VideoScannerError& error) {
            if (error.errorCase() != VideoScannerError::Case::tooDark) throw;
            // The scanner stored the file as too dark: prepared, and out of visual matching for good.
            auto stored = scanner.fingerprintStore().cachedAsset(asset.url);
            // The error is passed on unless the stored asset confirms that no probe fingerprint
            // applies, so a missing or differing row is not marked ready.
            if (!stored || stored->probeFingerprintAvailability() != kNotApplicable) throw;
            result = std::move(*stored);
        }
    }
    CancellationError::throwIfCancelled();
    scanner.fingerprintStore().markProbeReady(result);
    return result;
}

} // namespace veradon
