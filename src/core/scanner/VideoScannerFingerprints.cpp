// Fingerprint preparation: probe, fast and verification fingerprints with cache hits, identity
// checks and the too-dark mark.

#include <algorithm>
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
#include "platform/files/handles/FileError.hpp"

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

// A fast or verification fingerprint has had its ends looked for, whether or not they could be
// measured: each file is decoded for its lengths once.
VisualFingerprint withLengthsLookedFor(VisualFingerprint fingerprint) {
    fingerprint.lengthsLookedFor = true;
    return fingerprint;
}

// A stored verification fingerprint made before its ends were looked for takes the lengths its
// row's fast fingerprint found since (the same file), without decoding; none when that one has not
// looked for them either.
std::optional<VisualFingerprint> withLengthsOfFast(const VisualFingerprint& verification, const VisualFingerprint& fast) {
    if (!verification.awaitsDecodedLengths() || fast.awaitsDecodedLengths()) return std::nullopt;
    VisualFingerprint updated = verification;
    updated.pictureLength = fast.pictureLength;
    updated.contentLength = fast.contentLength;
    updated.startSettling = fast.startSettling;
    updated.endSettling = fast.endSettling;
    updated.lengthsDecoded = fast.lengthsDecoded;
    updated.lengthsLookedFor = true;
    return updated;
}

// Whether two fingerprints hold the same frames (as a fingerprint made again from its own frames does).
bool sameFrames(const VisualFingerprint& a, const VisualFingerprint& b) {
    return std::equal(a.frames.begin(), a.frames.end(), b.frames.begin(), b.frames.end(),
                      [](const FrameHash& x, const FrameHash& y) { return x.position == y.position && x.hash == y.hash; });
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
    // A fast fingerprint stored before its ends were looked for is made again from its own frames:
    // only the ends are decoded. One stored while each frame was cut on its own is decoded again.
    const bool stale = useFingerprintCache && !isProbe && asset.hasFastFingerprint() &&
                       (asset.fastFingerprint.awaitsDecodedLengths() || !asset.fastFingerprint.bars);
    if (useFingerprintCache && !stale && (isProbe ? asset.hasProbeFingerprint() : asset.hasFastFingerprint())) {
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
    updated.fastFingerprint = isProbe ? std::move(fingerprint) : withLengthsLookedFor(std::move(fingerprint));
    updated.fingerprintVersion = VisualFingerprint::kCurrentAlgorithmVersion;
    cancellation::checkCancellation();
    requireUnchanged(before, asset.url);
    validateVisualFingerprint(updated.fastFingerprint, asset);
    clearTooDark(updated);
    VideoAsset saved = updated;
    if (stale && sameFrames(updated.fastFingerprint, asset.fastFingerprint)) {
        // Only the lengths were new: the row's verification fingerprint still stands on these frames,
        // and is kept with the lengths found, not dropped to be decoded again.
        std::optional<VisualFingerprint> verification = asset.verificationFingerprint;
        if (!verification) {
            if (auto cached = fingerprintStore_->cachedVerificationFingerprint(asset.url)) verification = std::move(cached->fingerprint);
        }
        if (verification) {
            saved.verificationFingerprint = withLengthsOfFast(*verification, updated.fastFingerprint).value_or(*verification);
            if (updated.verificationFingerprint) updated.verificationFingerprint = saved.verificationFingerprint;
        }
    }
    fingerprintStore_->save(saved, std::nullopt);
    if (isProbe) fingerprintStore_->markProbeReady(updated);
    return updated;
}

VideoAsset VideoScanner::ensureVerificationFingerprint(const VideoAsset& asset, bool useFingerprintCache) const {
    if (asset.shouldSkipVisualFingerprinting()) throw VideoScannerError::skipped(asset.url, asset.libraryStatus);
    // A stored verification fingerprint made before its ends were looked for takes the fast one's
    // lengths, or is made again from its own frames: only the ends are decoded.
    std::optional<VisualFingerprint> stored = asset.verificationFingerprint;
    if (useFingerprintCache) {
        VideoAsset updated = asset;
        if (!asset.hasVerificationFingerprint()) {
            if (auto cached = fingerprintStore_->cachedVerificationFingerprint(asset.url, &asset.fastFingerprint)) {
                updated.verificationFingerprint = std::move(cached->fingerprint);
                updated.fingerprintVersion = cached->fingerprintVersion;
            }
        }
        // One stored while each frame was cut on its own is made again, from the fast one's frames.
        if (updated.hasVerificationFingerprint() && updated.verificationFingerprint->bars) {
            if (!updated.verificationFingerprint->awaitsDecodedLengths()) {
                ScanPerformanceMonitor::shared().recordFingerprintCacheHit();
                return updated;
            }
            if (auto lengths = withLengthsOfFast(*updated.verificationFingerprint, asset.fastFingerprint)) {
                ScanPerformanceMonitor::shared().recordFingerprintCacheHit();
                return fingerprintStore_->saveVerificationFingerprint(*lengths, updated);
            }
            stored = std::move(updated.verificationFingerprint);
        }
    }

    const IncomingFileIdentity before = IncomingFileIdentity::capture(asset.url);
    const VisualFingerprint& reusing = stored && stored->bars ? *stored : asset.fastFingerprint;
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
    return fingerprintStore_->saveVerificationFingerprint(withLengthsLookedFor(std::move(fingerprint)), updated);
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
