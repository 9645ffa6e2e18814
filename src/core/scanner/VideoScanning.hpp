#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/library/LibraryFileState.hpp"
#include "core/model/progress/ScanProgress.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The operations of the library scanner that the scan pipeline calls: discovery, metadata, quick
// signatures, exact hashes and the three fingerprints. `VideoScanner` implements them over the
// fingerprint store and the media back end; tests hand the pipeline a fake.
//
// Threading: `discoverVideos` and `loadMetadata` are called on the scan's thread (discovery on a
// thread of its own); the per-file operations are called from up to four worker threads at once, one
// file per call. Every operation reads the calling thread's current stop token.
class VideoScanning {
public:
    // The reporting functions of metadata loading. Each is called on the loading thread, one call at
    // a time and in order, and returns before the work goes on; a caller that shows them elsewhere
    // hands them on to its main executor. Empty functions are not called.
    struct MetadataCallbacks {
        std::function<void(const ScanProgress&)> progress;
        // Once per asset that goes into the result, with the progress before the file is counted.
        std::function<void(const VideoAsset&, const ScanProgress&)> assetChecked;
        // Once per file that the cache says to skip, with the progress before the file is counted.
        std::function<void(const FileURL&, const LibraryFileState&, const ScanProgress&)> metadataSkipped;
        // Blocks the loading thread while the scan is paused; returns when it may go on (also when
        // it is cancelled), e.g. [&gate] { gate.wait(cancellation::currentToken()); }. Called before
        // each chunk of files and each batch of reads: the loader waits nowhere else, so a caller
        // that holds the reports back hands them on here.
        std::function<void()> waitIfPaused;
        // Once per asset the cache answered for whose row holds the file's current quick exact
        // signature, just before its `assetChecked`: the signature of the file as the cache's check
        // found it, which the scan may use instead of asking quickExactSignature again.
        std::function<void(const VideoAsset&, const std::string&)> quickSignatureKnown;
        // Once per file whose metadata read ran out of time (VideoContentExtracting::ranOutOfTime),
        // with the error's description: the file is left out of this scan and marked nowhere, so
        // that the next scan reads it again.
        std::function<void(const FileURL&, const std::string&)> metadataOutOfTime;
    };

    // What discovery found, and what it left out that the user should hear of.
    struct Discovery {
        std::vector<FileURL> urls; // sorted by path
        // Folders and files left out because their names are not valid UTF-8; a folder counts once,
        // with everything below it.
        std::int64_t invalidNameItems = 0;
    };

    virtual ~VideoScanning() = default;

    // The video files under the roots, sorted by path; stops early (with what it has) once the
    // current stop token is stopped. Never fails.
    virtual Discovery discoverVideos(const std::vector<FileURL>& roots, bool includeHiddenFiles,
                                     bool scanInsideMediaBundles) const = 0;
    // One URL per canonical path, the first occurrence kept, in input order.
    virtual std::vector<FileURL> deduplicatedURLs(const std::vector<FileURL>& urls) const = 0;
    // The metadata of every file (from the fingerprint cache where allowed and unchanged), reported
    // through `callbacks` (`waitIfPaused` before each batch). Fails only with DiskFullError, when a
    // store write is refused for a full disk; otherwise always ends with a progress report.
    // Implementations declare the same default for `callbacks`.
    virtual std::vector<VideoAsset> loadMetadata(const std::vector<FileURL>& urls, bool useFingerprintCache,
                                                 const MetadataCallbacks& callbacks = {}) const = 0;

    // The file's quick exact signature; throws on store, identity and read failures.
    virtual std::string quickExactSignature(const VideoAsset& asset) const = 0;
    // The asset with `exactHash` set; throws on read failures, a file changed while hashing, and
    // cancellation.
    virtual VideoAsset ensureExactHash(const VideoAsset& asset, bool useFingerprintCache) const = 0;
    // The asset with a 5-sample probe fingerprint in `fastFingerprint`.
    virtual VideoAsset ensureProbeFingerprint(const VideoAsset& asset, bool useFingerprintCache) const = 0;
    // The asset with a 24-sample fast fingerprint in `fastFingerprint`.
    virtual VideoAsset ensureFastFingerprint(const VideoAsset& asset, bool useFingerprintCache) const = 0;
    // The exact hash, probe and fast fingerprint operations for a caller that keeps the asset it
    // passed in: nothing when the asset already carries the answer and the cache may give it (counted
    // as a cache hit, as the operation above counts it), else what the operation returns. The scan's
    // stages use them so that an unchanged asset is not copied. These defaults always answer with the
    // operation's asset.
    virtual std::optional<VideoAsset> exactHashUpdate(const VideoAsset& asset, bool useFingerprintCache) const {
        return ensureExactHash(asset, useFingerprintCache);
    }
    virtual std::optional<VideoAsset> probeFingerprintUpdate(const VideoAsset& asset, bool useFingerprintCache) const {
        return ensureProbeFingerprint(asset, useFingerprintCache);
    }
    virtual std::optional<VideoAsset> fastFingerprintUpdate(const VideoAsset& asset, bool useFingerprintCache) const {
        return ensureFastFingerprint(asset, useFingerprintCache);
    }
    // A copy of the asset carrying a 48-sample verification fingerprint.
    virtual VideoAsset ensureVerificationFingerprint(const VideoAsset& asset, bool useFingerprintCache) const = 0;
    // Lets the media back end drop what it kept from one fingerprint for the next of the same file;
    // called when a scan ends. This default keeps nothing.
    virtual void forgetUpcomingSamples() const {}

    // Calls forgetUpcomingSamples when it goes out of scope, however the work it spans ends.
    class UpcomingSamplesRelease {
    public:
        explicit UpcomingSamplesRelease(const VideoScanning& scanner) : scanner_(scanner) {}
        ~UpcomingSamplesRelease() { scanner_.forgetUpcomingSamples(); }
        UpcomingSamplesRelease(const UpcomingSamplesRelease&) = delete;
        UpcomingSamplesRelease& operator=(const UpcomingSamplesRelease&) = delete;

    private:
        const VideoScanning& scanner_;
    };
};

} // namespace veradon
