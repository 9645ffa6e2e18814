#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/model/LibraryFileState.hpp"
#include "core/model/ScanProgress.hpp"
#include "core/model/VideoAsset.hpp"
#include "platform/files/FileURL.hpp"

namespace veradon {

// The operations of the library scanner that the scan pipeline calls: discovery, metadata, quick
// signatures, exact hashes and the three fingerprints. `VideoScanner` provides them over the
// fingerprint store and the media back end; tests hand the pipeline a fake.
//
// Threading: `discoverVideos` and `loadMetadata` are called on the scan's thread (discovery on a
// thread of its own); the per-file operations are called from up to four worker threads at once, one
// file per call. Every operation reads the calling thread's current stop token.
class VideoScanning {
public:
    // The three report operations of the metadata loader. The loader calls them one at a time, in the
    // order of its reports, on the thread that called `loadMetadata`.
    struct MetadataReports {
        std::function<void(const ScanProgress&)> progress;
        std::function<void(const VideoAsset&, const ScanProgress&)> assetChecked;
        std::function<void(const FileURL&, const LibraryFileState&, const ScanProgress&)> metadataSkipped;
    };

    virtual ~VideoScanning() = default;

    // The video files under the roots, sorted by path; stops early (with what it has) once the
    // current stop token is stopped. Never fails.
    virtual std::vector<FileURL> discoverVideos(const std::vector<FileURL>& roots, bool includeHiddenFiles,
                                                bool scanInsideMediaBundles) = 0;
    // One URL per canonical path, the first occurrence kept, in input order.
    virtual std::vector<FileURL> deduplicatedURLs(const std::vector<FileURL>& urls) = 0;
    // The metadata of every file (from the fingerprint cache where allowed and unchanged), reported
    // through `reports`; `waitIfPaused` is called before each batch. Never fails; always ends with a
    // progress report.
    virtual std::vector<VideoAsset> loadMetadata(const std::vector<FileURL>& urls, bool useFingerprintCache,
                                                 const MetadataReports& reports,
                                                 const std::function<void()>& waitIfPaused) = 0;

    // The file's quick exact signature; throws on store, identity and read failures.
    virtual std::string quickExactSignature(const VideoAsset& asset) = 0;
    // The asset with `exactHash` set; throws on read failures, a file changed while hashing, and
    // cancellation.
    virtual VideoAsset ensureExactHash(const VideoAsset& asset, bool useFingerprintCache) = 0;
    // The asset with a 5-sample probe fingerprint in `fastFingerprint`.
    virtual VideoAsset ensureProbeFingerprint(const VideoAsset& asset, bool useFingerprintCache) = 0;
    // The asset with a 24-sample fast fingerprint in `fastFingerprint`.
    virtual VideoAsset ensureFastFingerprint(const VideoAsset& asset, bool useFingerprintCache) = 0;
    // A copy of the asset carrying a 48-sample verification fingerprint.
    virtual VideoAsset ensureVerificationFingerprint(const VideoAsset& asset, bool useFingerprintCache) = 0;
};

} // namespace veradon
