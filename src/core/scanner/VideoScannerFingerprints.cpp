// Fingerprint preparation: probe, fast and verification fingerprints with cache hits, identity
// checks and the too-dark mark.

#include <mutex>
#include <optional>
#include <utility>

#include "core/incoming/IncomingFileIdentity.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/base/Localization.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/FileError.hpp"

namespace veradon {
namespace {

// A file touched while its fingerprint was made gives a value that must not be kept.
void requireUnchanged(const IncomingFileIdentity& before, const FileURL& url) {
    if (IncomingFileIdentity::capture(url) != before) throw FileError::readUnknown();
}

// A file once too dark that now yields useful frames is healthy again.
void clearTooDark(VideoAsset& asset) {
    if (asset.libraryStatus == LibraryFileStatus::tooDark) asset.libraryStatus = LibraryFileStatus::metadataOK;
}

// A file found damaged keeps what was read with its cached row (when it stayed unchanged meanwhile),
// so that scanning it again decodes nothing; `save` writes it. A failed save loses only that saving.
template <typename Save>
void keepFramesOfDamagedFile(const VisualFingerprintError& error, const IncomingFileIdentity& before,
                             const VideoAsset& asset, Save save) {
    const VisualFingerprint* read = error.framesRead();
    if (error.errorCase() != VisualFingerprintError::Case::damaged || !read) return;
    try {
        if (IncomingFileIdentity::capture(asset.url) != before) return;
        save(*read);
    } catch (const std::exception&) {
    }
}

} // namespace

VideoAsset VideoScanner::ensureProbeFingerprint(const VideoAsset& asset, bool useFingerprintCache) const {
    std::optional<VideoAsset> updated = probeFingerprintUpdate(asset, useFingerprintCache);
    return updated ? std::move(*updated) : asset;
}

VideoAsset VideoScanner::ensureFastFingerprint(const VideoAsset& asset, bool useFingerprintCache) const {
    std::optional<VideoAsset> updated = fastFingerprintUpdate(asset, useFingerprintCache);
    return updated ? std::move(*updated) : asset;
}

std::optional<VideoAsset> VideoScanner::probeFingerprintUpdate(const VideoAsset& asset, bool useFingerprintCache) const {
    return sampledFingerprintUpdate(asset, useFingerprintCache, VisualFingerprintMode::probe);
}

std::optional<VideoAsset> VideoScanner::fastFingerprintUpdate(const VideoAsset& asset, bool useFingerprintCache) const {
    return sampledFingerprintUpdate(asset, useFingerprintCache, VisualFingerprintMode::fast);
}

std::optional<VideoAsset> VideoScanner::sampledFingerprintUpdate(const VideoAsset& asset, bool useFingerprintCache,
                                                                 VisualFingerprintMode mode) const {
    if (asset.shouldSkipVisualFingerprinting()) throw VideoScannerError::skipped(asset.url, asset.libraryStatus);
    const bool isProbe = mode == VisualFingerprintMode::probe;
    if (useFingerprintCache && (isProbe ? asset.hasProbeFingerprint() : asset.hasFastFingerprint())) {
        ScanPerformanceMonitor::shared().recordFingerprintCacheHit();
        return std::nullopt;
    }

    const IncomingFileIdentity before = IncomingFileIdentity::capture(asset.url);
    VisualFingerprint fingerprint;
    try {
        fingerprint = extractor_->fingerprint(asset.url, mode, asset.fastFingerprint);
    } catch (const VisualFingerprintError& error) {
        keepFramesOfDamagedFile(error, before, asset, [&](const VisualFingerprint& read) {
            VideoAsset damaged = asset;
            damaged.fastFingerprint = read;
            fingerprintStore_->save(damaged, std::nullopt);
        });
        throw;
    }
    VideoAsset updated = asset;
    updated.fastFingerprint = std::move(fingerprint);
    updated.fingerprintVersion = VisualFingerprint::kCurrentAlgorithmVersion;
    cancellation::checkCancellation();
    requireUnchanged(before, asset.url);
    validateVisualFingerprint(updated.fastFingerprint, asset);
    clearTooDark(updated);
    fingerprintStore_->save(updated, std::nullopt);
    if (isProbe) fingerprintStore_->markProbeReady(updated);
    return updated;
}

VideoAsset VideoScanner::ensureVerificationFingerprint(const VideoAsset& asset, bool useFingerprintCache) const {
    if (asset.shouldSkipVisualFingerprinting()) throw VideoScannerError::skipped(asset.url, asset.libraryStatus);
    if (useFingerprintCache) {
        if (asset.hasVerificationFingerprint()) {
            ScanPerformanceMonitor::shared().recordFingerprintCacheHit();
            return asset;
        }
        if (auto cached = fingerprintStore_->cachedVerificationFingerprint(asset.url)) {
            VideoAsset updated = asset;
            updated.verificationFingerprint = std::move(cached->fingerprint);
            if (updated.hasVerificationFingerprint()) {
                ScanPerformanceMonitor::shared().recordFingerprintCacheHit();
                updated.fingerprintVersion = cached->fingerprintVersion;
                return updated;
            }
        }
    }

    const IncomingFileIdentity before = IncomingFileIdentity::capture(asset.url);
    const VisualFingerprint& reusing = asset.verificationFingerprint ? *asset.verificationFingerprint
                                                                     : asset.fastFingerprint;
    VisualFingerprint fingerprint;
    try {
        fingerprint = extractor_->fingerprint(asset.url, VisualFingerprintMode::verification, reusing);
    } catch (const VisualFingerprintError& error) {
        keepFramesOfDamagedFile(error, before, asset, [&](const VisualFingerprint& read) {
            fingerprintStore_->saveVerificationFingerprint(read, asset);
        });
        throw;
    }
    cancellation::checkCancellation();
    requireUnchanged(before, asset.url);
    validateVisualFingerprint(fingerprint, asset);
    VideoAsset updated = asset;
    clearTooDark(updated);
    return fingerprintStore_->saveVerificationFingerprint(fingerprint, updated);
}

void VideoScanner::validateVisualFingerprint(const VisualFingerprint& fingerprint, const VideoAsset& asset) const {
    if (!fingerprint.usefulFrames().empty()) return;
    const std::string message = L10n::tr("No useful visual frames were found.");
    {
        // The mark keeps the asset as passed in (not the new fingerprint) and must not interleave
        // with another write of the same row.
        std::lock_guard lock(fingerprintStore_->databaseLock());
        fingerprintStore_->markStatus(LibraryFileStatus::tooDark, asset, message);
    }
    throw VideoScannerError::tooDark(asset.url);
}

} // namespace veradon
