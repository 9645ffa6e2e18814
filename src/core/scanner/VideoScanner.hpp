#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/library/LibraryFileState.hpp"
#include "core/model/progress/ScanProgress.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "core/model/fingerprint/VisualFingerprintMode.hpp"
#include "core/scanner/ScanWorkloadPolicy.hpp"
#include "core/media/VideoContentExtracting.hpp"
#include "core/scanner/VideoScannerError.hpp"
#include "core/scanner/VideoScanning.hpp"
#include "core/store/MetadataCacheEntry.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

class FingerprintStore;

// The way a scan reaches the video files of the library: discovery of the videos under the
// authorized folders, metadata loading through the fingerprint cache, and the probe, fast and
// verification fingerprints. It holds the fingerprint store and the media back end; file content is
// read only through the back end.
//
// Cancellation is the calling thread's current stop token (cancellation::currentToken()); every
// operation checks it where its description says.
//
// Threading: immutable after construction; every operation may run on any thread, and the
// fingerprint operations run concurrently for different assets.
class VideoScanner final : public VideoScanning {
public:
    // Reads the machine's state for the worker counts; replaceable so that tests fix the counts.
    using MachineStateReader = std::function<ScanWorkloadPolicy::MachineState()>;

    VideoScanner(std::shared_ptr<FingerprintStore> fingerprintStore, std::shared_ptr<VideoContentExtracting> extractor,
                 MachineStateReader machineState = &ScanWorkloadPolicy::MachineState::current);

    FingerprintStore& fingerprintStore() const { return *fingerprintStore_; }
    VideoContentExtracting& extractor() const { return *extractor_; }

    // ---- discovery (VideoScannerDiscovery.cpp) -------------------------------------------------

    // The video files under the roots, sorted by path in code-point order of the NFC forms. Nested
    // and duplicate roots are walked once; recycle folders, registered collection folders, folders
    // marked by a cleanup receipt and (unless asked) hidden items and media-library bundles are left
    // out; only regular files of the video types (VideoFileTypes) count, never symbolic links;
    // unreadable folders and names that are not valid UTF-8 are skipped with a log line (see
    // VideoTreeWalk), and the items skipped for their names are counted, roots included. Blocking;
    // never throws. Once the current task is cancelled the walk stops and returns what it found so
    // far, sorted.
    Discovery discoverVideos(const std::vector<FileURL>& roots, bool includeHiddenFiles,
                             bool scanInsideMediaBundles) const override;

    // The first URL of each canonical path (links resolved), in input order.
    std::vector<FileURL> deduplicatedURLs(const std::vector<FileURL>& urls) const override {
        return deduplicatedURLsByCanonicalPath(urls);
    }
    static std::vector<FileURL> deduplicatedURLsByCanonicalPath(const std::vector<FileURL>& urls);
    // The first URL of each standardized path (".", ".." and extra slashes removed, no file-system
    // access), in input order.
    static std::vector<FileURL> deduplicatedURLsByPath(const std::vector<FileURL>& urls);
    // The roots that discovery walks: canonical, de-duplicated, ordered by depth and then by the
    // file browser's order, without the roots that lie inside another one.
    static std::vector<FileURL> collapsedRootURLs(const std::vector<FileURL>& roots);
    // The path resolved by realpath(3), keeping the URL's folder flag; for a path that cannot be
    // resolved, its links resolved as far as they exist and the result standardized.
    static FileURL canonicalURL(const FileURL& url);

    // ---- metadata loading (VideoScannerMetadata.cpp) -------------------------------------------

    // The assets of the files: unchanged files from the fingerprint cache, the others read through
    // the back end (at most the metadata worker count at a time, in batches that each finish before
    // the next starts) and saved in one batch per chunk. Unreadable files are recorded as failure
    // rows and left out. Never throws. After cancellation it returns the assets reported so far.
    std::vector<VideoAsset> loadMetadata(const std::vector<FileURL>& urls, bool useFingerprintCache,
                                         const MetadataCallbacks& callbacks = {}) const override;

    // ---- fingerprint preparation (VideoScannerFingerprints.cpp) ---------------------------------
    // Each returns the asset as it now stands, carrying the fingerprint asked for; the asset passed
    // in is never changed. Throws VideoScannerError (skipped, tooDark), FileError (fileReadUnknown)
    // when the file changed meanwhile, CancellationError, and the errors of the back end, the
    // identity reads and the store.

    VideoAsset ensureProbeFingerprint(const VideoAsset& asset, bool useFingerprintCache) const override;
    VideoAsset ensureFastFingerprint(const VideoAsset& asset, bool useFingerprintCache) const override;
    // As the two above, answering nothing on a cache hit.
    std::optional<VideoAsset> probeFingerprintUpdate(const VideoAsset& asset, bool useFingerprintCache) const override;
    std::optional<VideoAsset> fastFingerprintUpdate(const VideoAsset& asset, bool useFingerprintCache) const override;
    VideoAsset ensureVerificationFingerprint(const VideoAsset& asset, bool useFingerprintCache) const override;
    void forgetUpcomingSamples() const override { extractor_->forgetUpcomingSamples(); }

    // ---- exact content (VideoScannerHashes.cpp) -------------------------------------------------

    // The stored signature of an unchanged file; otherwise computed from the file between two
    // identity captures and stored with that identity (a file that changed meanwhile keeps none, the
    // value is still returned). Throws the errors of the store, the identity capture and the back end.
    std::string quickExactSignature(const VideoAsset& asset) const override;
    // With the cache allowed, an asset that has a hash already is returned as it is. Otherwise the
    // whole file is hashed between two identity captures (a changed file throws FileError) and the
    // hashed asset is stored. Also throws CancellationError and the errors of the identity capture,
    // the back end and the store.
    VideoAsset ensureExactHash(const VideoAsset& asset, bool useFingerprintCache) const override;
    // As ensureExactHash, answering nothing on a cache hit.
    std::optional<VideoAsset> exactHashUpdate(const VideoAsset& asset, bool useFingerprintCache) const override;

private:
    // The outcome of reading one file: exactly one of asset and error.
    struct MetadataLoadResult {
        FileURL url;
        std::optional<VideoAsset> asset;
        std::exception_ptr error;
    };

    std::vector<MetadataLoadResult> loadMissingMetadata(const std::vector<FileURL>& urls, std::int64_t workerCount,
                                                        const std::function<void()>& waitIfPaused) const;
    MetadataLoadResult loadOne(const FileURL& url) const;

    // What the file adds to an asset beyond its stored or read row: tags, bundle context and identity
    // snapshot (none when it could not be taken).
    struct FileDetails {
        std::vector<FinderTag> finderTags;
        std::optional<BundleContext> bundleContext;
        std::optional<VideoAsset::FileIdentitySnapshot> snapshot;
    };
    // The file's details as they are now. `attributes`, when given, are the file's attributes just
    // read for its cache lookup (FileIdentitySnapshot::captureAttributes): the snapshot takes them and
    // adds the content signature rather than reading them again.
    static FileDetails detailsOf(const FileURL& url,
                                 const std::optional<VideoAsset::FileIdentitySnapshot>& attributes = std::nullopt);
    static VideoAsset enriched(VideoAsset asset, FileDetails details);
    // A file read before its cache lookup: its attributes (none when they could not be read) and,
    // when asked for, its details, which the asset takes if the cache answers.
    struct PreparedFile {
        std::optional<VideoAsset::FileIdentitySnapshot> attributes;
        std::optional<FileDetails> details;
    };
    // A chunk's files as the workers prepared them and, once looked up, the cache's answer for each.
    struct PreparedChunk {
        std::vector<PreparedFile> files;
        std::vector<std::optional<MetadataCacheEntry>> entries;
        bool lookedUp = false;
    };
    static std::vector<PreparedFile> preparedFiles(const std::vector<FileURL>& urls, bool withDetails);
    static VideoAsset enriched(VideoAsset asset) {
        FileDetails details = detailsOf(asset.url);
        return enriched(std::move(asset), std::move(details));
    }
    // The status a failed read leaves on the file: corrupt or noVideo for what the file itself
    // says (decode and format failures); none for a passing failure (cancellation, time-out,
    // permission, resources, a program that could not be started), so that the next scan tries again.
    static std::optional<LibraryFileStatus> libraryStatus(const std::exception_ptr& error);

    std::optional<VideoAsset> sampledFingerprintUpdate(const VideoAsset& asset, bool useFingerprintCache,
                                                       VisualFingerprintMode mode) const;
    void validateVisualFingerprint(const VisualFingerprint& fingerprint, const VideoAsset& asset) const;

    std::shared_ptr<FingerprintStore> fingerprintStore_;
    std::shared_ptr<VideoContentExtracting> extractor_;
    MachineStateReader machineState_;
};

} // namespace veradon
