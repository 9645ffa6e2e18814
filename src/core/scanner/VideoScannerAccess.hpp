#pragma once

#include "core/scanner/VideoScanner.hpp"
#include "core/scanner/VideoScanning.hpp"

namespace veradon {

// The scan pipeline's way into a `VideoScanner`: each operation forwards to the scanner's own
// (discovery, metadata loading, exact signatures and hashes, fingerprint preparation).
//
// Threading: as the scanner; any number of threads may call it for different assets.
class VideoScannerAccess final : public VideoScanning {
public:
    explicit VideoScannerAccess(const VideoScanner& scanner) : scanner_(scanner) {}

    std::vector<FileURL> discoverVideos(const std::vector<FileURL>& roots, bool includeHiddenFiles,
                                        bool scanInsideMediaBundles) override;
    std::vector<FileURL> deduplicatedURLs(const std::vector<FileURL>& urls) override;
    std::vector<VideoAsset> loadMetadata(const std::vector<FileURL>& urls, bool useFingerprintCache,
                                         const MetadataReports& reports,
                                         const std::function<void()>& waitIfPaused) override;

    std::string quickExactSignature(const VideoAsset& asset) override;
    VideoAsset ensureExactHash(const VideoAsset& asset, bool useFingerprintCache) override;

    VideoAsset ensureProbeFingerprint(const VideoAsset& asset, bool useFingerprintCache) override;
    VideoAsset ensureFastFingerprint(const VideoAsset& asset, bool useFingerprintCache) override;
    VideoAsset ensureVerificationFingerprint(const VideoAsset& asset, bool useFingerprintCache) override;

private:
    const VideoScanner& scanner_;
};

} // namespace veradon
