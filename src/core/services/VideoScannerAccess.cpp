/*
 * Hands most of the pipeline's calls straight to the scanner, but works out the quick signature
 * and the exact hash itself, using the scanner's extractor and fingerprint store. Both capture the
 * file's identity before reading, so that a result belongs to the file as it was then. Time spent
 * computing goes to the shared performance monitor. The object holds only a reference to the
 * scanner, which must outlive it.
 */
#include "core/services/VideoScannerAccess.hpp"

#include <chrono>

#include "core/models/IncomingFileIdentity.hpp"
#include "core/models/ScanPerformanceMonitor.hpp"
#include "core/stores/FingerprintStore.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/FileError.hpp"

namespace veradon {

namespace {

// The steady clock keeps durations right when the system time is adjusted.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

std::vector<FileURL> VideoScannerAccess::discoverVideos(const std::vector<FileURL>& roots, bool includeHiddenFiles,
                                                        bool scanInsideMediaBundles) {
    return scanner_.discoverVideos(roots, includeHiddenFiles, scanInsideMediaBundles);
}

std::vector<FileURL> VideoScannerAccess::deduplicatedURLs(const std::vector<FileURL>& urls) {
    return VideoScanner::deduplicatedURLs(urls);
}

std::vector<VideoAsset> VideoScannerAccess::loadMetadata(const std::vector<FileURL>& urls, bool useFingerprintCache,
                                                         const MetadataReports& reports,
                                                         const std::function<void()>& waitIfPaused) {
    VideoScanner::MetadataCallbacks callbacks;
    callbacks.progress = reports.progress;
    callbacks.assetChecked = reports.assetChecked;
    callbacks.metadataSkipped = reports.metadataSkipped;
    callbacks.waitIfPaused = waitIfPaused;
    return scanner_.loadMetadata(urls, useFingerprintCache, callbacks);
}

std::string VideoScannerAccess::quickExactSignature(const VideoAsset& asset) {
    FingerprintStore& store = scanner_.fingerprintStore();
    // A stored signature returns before the clock starts, so only computed ones count towards the
    // prefilter time.
    if (auto cached = store.cachedQuickSignature(asset.url)) return *cached;
    const auto start = std::chrono::steady_clock::now();
    // Must come before the read: the signature is then stored with the identity the file had at
    // that point, not one that a later write gave it.
    const IncomingFileIdentity identity = IncomingFileIdentity::capture(asset.url);
    std::string signature = scanner_.extractor().quickExactSignature(asset.url, asset.metadata.fileSize);
    store.saveQuickSignature(signature, asset.url, identity);
    ScanPerformanceMonitor::shared().recordExactPrefilter(secondsSince(start));
    return signature;
}

VideoAsset VideoScannerAccess::ensureExactHash(const VideoAsset& asset, bool useFingerprintCache) {
    // With the cache disallowed, an existing hash is ignored, computed again and replaced in the
    // returned copy.
    if (useFingerprintCache && asset.hasExactHash()) {
        ScanPerformanceMonitor::shared().recordFingerprintCacheHit();
        return asset;
    }
    const auto start = std::chrono::steady_clock::now();
    const IncomingFileIdentity before = IncomingFileIdentity::capture(asset.url);
    VideoAsset hashed = asset;
    hashed.exactHash = scanner_.extractor().exactHash(asset.url);
    ScanPerformanceMonitor::shared().recordExactHash(secondsSince(start));
    // Checked again after the long read and before the store is written.
    cancellation::checkCancellation();
    // Has to stand between hashing and saving, so that a hash of a changed file is not stored. The
    // extractor compares the state of the file it holds open; this capture starts from the URL
    // again, so it can also notice another file put in its place.
    if (IncomingFileIdentity::capture(asset.url) != before) throw FileError::readUnknown();
    scanner_.fingerprintStore().save(hashed, std::nullopt);
    return hashed;
}

VideoAsset VideoScannerAccess::ensureProbeFingerprint(const VideoAsset& asset, bool useFingerprintCache) {
    return scanner_.ensureProbeFingerprint(asset, useFingerprintCache);
}

VideoAsset VideoScannerAccess::ensureFastFingerprint(const VideoAsset& asset, bool useFingerprintCache) {
    return scanner_.ensureFastFingerprint(asset, useFingerprintCache);
}

VideoAsset VideoScannerAccess::ensureVerificationFingerprint(const VideoAsset& asset, bool useFingerprintCache) {
    return scanner_.ensureVerificationFingerprint(asset, useFingerprintCache);
}

} // namespace veradon
