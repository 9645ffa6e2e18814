/*
 * Hands scan calls to one scanner held by reference, which must outlive this object. Nothing is
 * cached, locked or caught here, so the scanner's exceptions reach the caller unchanged and its
 * work runs under the calling thread's stop token.
 */
#include "core/scanner/VideoScannerAccess.hpp"

namespace veradon {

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
    // The scanner takes its reports and its pause hook in one structure, while callers pass them
    // separately, so they are joined here. A new callback must be copied across as well, or it
    // never reaches the scanner.
    VideoScanner::MetadataCallbacks callbacks;
    callbacks.progress = reports.progress;
    callbacks.assetChecked = reports.assetChecked;
    callbacks.metadataSkipped = reports.metadataSkipped;
    callbacks.waitIfPaused = waitIfPaused;
    return scanner_.loadMetadata(urls, useFingerprintCache, callbacks);
}

std::string VideoScannerAccess::quickExactSignature(const VideoAsset& asset) {
    return scanner_.quickExactSignature(asset);
}

VideoAsset VideoScannerAccess::ensureExactHash(const VideoAsset& asset, bool useFingerprintCache) {
    // The result must be kept: the scanner returns the hashed asset and leaves the one passed in
    // as it was.
    return scanner_.ensureExactHash(asset, useFingerprintCache);
}

VideoAsset VideoScannerAccess::ensureProbeFingerprint(const VideoAsset& asset, bool useFingerprintCache) {
    // The fingerprint calls also answer through their return value, so a caller that goes on with
    // its old asset lacks the new fingerprint.
    return scanner_.ensureProbeFingerprint(asset, useFingerprintCache);
}

VideoAsset VideoScannerAccess::ensureFastFingerprint(const VideoAsset& asset, bool useFingerprintCache) {
    return scanner_.ensureFastFingerprint(asset, useFingerprintCache);
}

VideoAsset VideoScannerAccess::ensureVerificationFingerprint(const VideoAsset& asset, bool useFingerprintCache) {
    return scanner_.ensureVerificationFingerprint(asset, useFingerprintCache);
}

} // namespace veradon
