#pragma once

#include "core/services/VideoScanner.hpp"
#include "core/services/VideoScanning.hpp"

namespace veradon {

// The scan pipeline's way into a `VideoScanner`: its discovery, metadata loading and fingerprint
// preparation, plus the quick exact signature and the exact hash of a file, both kept in the
// scanner's fingerprint store.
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

    // The stored signature of an unchanged file; otherwise computed from the file between two
    // identity captures and stored with that identity.
    std::string quickExactSignature(const VideoAsset& asset) override;
    // With the cache allowed, an asset that has a hash already is returned as it is. Otherwise the
    // whole file is hashed between two identity captures (a changed file throws FileError) and the
    // hashed asset is stored.
    VideoAsset ensureExactHash(const VideoAsset& asset, bool useFingerprintCache) override;

    VideoAsset ensureProbeFingerprint(const VideoAsset& asset, bool useFingerprintCache) override;
    VideoAsset ensureFastFingerprint(const VideoAsset& asset, bool useFingerprintCache) override;
    VideoAsset ensureVerificationFingerprint(const VideoAsset& asset, bool useFingerprintCache) override;

private:
    const VideoScanner& scanner_;
};

} // namespace veradon
