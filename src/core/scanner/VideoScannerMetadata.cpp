// Metadata loading: the cache decision per file, reads through the back end in batches, batch saves
// and failure rows.

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/model/video/BundleContext.hpp"
#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/model/tags/FinderMetadataReader.hpp"
#include "core/process/ProcessRunnerError.hpp"
#include "core/scanner/VideoFileTypes.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/media/VisualFingerprintExtractor.hpp"
#include "core/store/DiskFullError.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "core/base/Localization.hpp"
#include "platform/base/Chunked.hpp"
#include "platform/base/Elapsed.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/concurrency/WorkerWindow.hpp"
#include "platform/base/Json.hpp"
#include "platform/log/Log.hpp"
#include "platform/media/MediaError.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLogCategory = "VideoScanner";

std::string descriptionOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// What the cache answer means for one file.
enum class CacheDecision { read, hit, skip };

// Matroska and WebM state no bit rate per stream (ASF files often do not), and the metadata reader
// once took the stream's alone: the rows it wrote for them lack the bit rate the container gives.
// Such a row is read again (its hashes and fingerprints stay). A file with a duration always gets a
// bit rate now, its size over its duration, so a file is read again once.
bool lacksContainerBitRate(const VideoAsset& asset) {
    return !asset.metadata.bitrate && asset.metadata.duration > 0 && VideoFileTypes::oftenLacksStreamBitRate(asset.url);
}

// A row without a duration holds no metadata read here (a row an archive import confirmed by its
// hash alone): the file is read, and its fingerprints made, here. Its hash stays.
bool lacksReadMetadata(const VideoAsset& asset) { return !(asset.metadata.duration > 0); }

// A row written before lengths were the video stream's own span holds its container's length (a
// WMV's counts its pre-roll), and its fast fingerprint, empty or sampled over that length, lacks the
// span's mark. Such a row is read again; the store then saves an empty fingerprint with the mark,
// so the row is read once, and one sampled over the older length until it is made again. Frames kept
// for a damaged file are never read again.
bool readBeforeVideoSpan(const VideoAsset& asset) {
    return !asset.fastFingerprint.onVideoTimeline && !asset.fastFingerprint.damage;
}

// A row written before a file's sound and subtitle tracks were counted cannot tell whether a copy
// holds a track another lacks (a second language, subtitles). Such a row is read again, once (its
// hashes and fingerprints stay): every reader counts them now.
bool readBeforeTracksWereCounted(const VideoAsset& asset) {
    return !asset.metadata.soundTracks || !asset.metadata.subtitleTracks;
}

CacheDecision decide(const std::optional<MetadataCacheEntry>& entry, bool useFingerprintCache) {
    if (!entry) return CacheDecision::read;
    if (const VideoAsset* asset = entry->asset()) {
        return useFingerprintCache && !lacksContainerBitRate(*asset) && !lacksReadMetadata(*asset) &&
                       !readBeforeVideoSpan(*asset) && !readBeforeTracksWereCounted(*asset)
                   ? CacheDecision::hit
                   : CacheDecision::read;
    }
    const LibraryFileState& state = *entry->state();
    if (state.isIgnored) return CacheDecision::skip;
    if (shouldSkipIndexing(state.status)) return useFingerprintCache ? CacheDecision::skip : CacheDecision::read;
    return CacheDecision::read;
}

// Whether the file is no longer the one the row's content values were taken from: the row holds the
// sampled signature of the file then, and the file's now differs or could not be read. A row without
// one (written before rows kept it) says nothing either way.
bool rewrittenSince(const MetadataCacheEntry& entry, const std::optional<VideoAsset::FileIdentitySnapshot>& now) {
    return entry.sampleSignature() && (!now || now->sampleSignature != *entry.sampleSignature());
}

// The reporting functions, each called only when set.
struct Reporter {
    const VideoScanner::MetadataCallbacks& callbacks;

    void progress(const ScanProgress& p) const {
        if (callbacks.progress) callbacks.progress(p);
    }
    void assetChecked(const VideoAsset& asset, const ScanProgress& p) const {
        if (callbacks.assetChecked) callbacks.assetChecked(asset, p);
    }
    void metadataSkipped(const FileURL& url, const LibraryFileState& state, const ScanProgress& p) const {
        if (callbacks.metadataSkipped) callbacks.metadataSkipped(url, state, p);
    }
    void quickSignatureKnown(const VideoAsset& asset, const std::string& signature) const {
        if (callbacks.quickSignatureKnown) callbacks.quickSignatureKnown(asset, signature);
    }
    void metadataOutOfTime(const FileURL& url, const std::string& description) const {
        if (callbacks.metadataOutOfTime) callbacks.metadataOutOfTime(url, description);
    }
};

} // namespace

std::vector<VideoAsset> VideoScanner::loadMetadata(const std::vector<FileURL>& urls, bool useFingerprintCache,
                                                   const MetadataCallbacks& callbacks) const {
    const Reporter report{callbacks};
    const auto waitIfPaused = [&callbacks] {
        if (callbacks.waitIfPaused) callbacks.waitIfPaused();
    };
    auto& monitor = ScanPerformanceMonitor::shared();

    const std::vector<FileURL> eligible = CleanupScanExclusions::eligibleURLs(deduplicatedURLsByPath(urls));
    const auto total = static_cast<std::int64_t>(eligible.size());
    ScanProgress progress;
    progress.discoveredVideos = total;
    std::vector<VideoAsset> assets;
    assets.reserve(eligible.size());

    const std::int64_t workers = ScanWorkloadPolicy::metadataWorkerCount(total, machineState_());
    monitor.setMetadataWorkerCount(workers);

    // The cache's answer for each file of a chunk. A lookup that fails sends the file to be read
    // again. Each lookup compares the row with the attributes read ahead, and a hit's identity
    // snapshot is made of them. The chunk's lookups share one read of the database, and end before
    // anything of the chunk is reported.
    const auto lookedUp = [this](const std::vector<FileURL>& chunk, const std::vector<PreparedFile>& prepared) {
        std::vector<std::optional<VideoAsset::FileIdentitySnapshot>> attributes;
        attributes.reserve(prepared.size());
        for (const auto& file : prepared) attributes.push_back(file.attributes);
        try {
            return fingerprintStore_->cachedMetadataEntries(chunk, attributes);
        } catch (const std::exception&) {
            return std::vector<std::optional<MetadataCacheEntry>>{};
        }
    };

    // One chunk: the cache's answer for each file, reads of the files it does not answer for, one
    // batch save, then the reports in the order of the files.
    const auto loadChunk = [&](const std::vector<FileURL>& chunk, PreparedChunk preparedChunk) {
        if (cancellation::isCancelled()) return;
        waitIfPaused();

        std::vector<PreparedFile>& prepared = preparedChunk.files;
        std::vector<std::optional<MetadataCacheEntry>> entries =
            preparedChunk.lookedUp ? std::move(preparedChunk.entries) : lookedUp(chunk, prepared);
        entries.resize(chunk.size());

        std::vector<FileURL> readList;
        // Files read again whose current rows hold a hash: while the file read has the row's size
        // and time, it is the file hashed, and the hash is not computed again.
        std::unordered_map<std::string, VideoAsset> hashedRows;
        // Hits whose rows hold no sampled signature yet: they take the one read now.
        std::vector<std::pair<FileURL, VideoAsset::FileIdentitySnapshot>> unsignedHits;
        // Changed files whose rows could not be forgotten.
        std::unordered_set<std::string> unforgotten;
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            if (cancellation::isCancelled()) continue;
            const FileURL& url = chunk[i];
            PreparedFile& file = prepared[i];
            std::optional<MetadataCacheEntry>& entry = entries[i];
            progress.currentFile = url.lastPathComponent();
            report.progress(progress);

            // A row's hash and fingerprints are the file's only while its sampled signature now is
            // the one stored with them: a file rewritten in place with its size kept and its time
            // put back passes every other test. Such a row is forgotten and the file read anew.
            std::optional<FileDetails> details;
            if (useFingerprintCache && entry && entry->asset()) {
                details = file.details ? std::move(*file.details) : detailsOf(url, file.attributes);
                if (rewrittenSince(*entry, details->snapshot)) {
                    try {
                        fingerprintStore_->forgetContent(*entry->asset());
                    } catch (const std::exception&) {
                        DiskFullError::throwIfMatches(std::current_exception());
                        // The row's values reach no asset of this scan all the same, and its stored
                        // signature stays, so that the next scan compares it again.
                        unforgotten.insert(url.path());
                    }
                    readList.push_back(url);
                    continue;
                }
            }

            switch (decide(entry, useFingerprintCache)) {
            case CacheDecision::read:
                readList.push_back(url);
                if (useFingerprintCache && entry && entry->asset() && entry->asset()->hasExactHash()) {
                    hashedRows.emplace(url.path(), std::move(*entry->asset()));
                }
                break;
            case CacheDecision::skip:
                monitor.recordMetadataCacheSkip();
                report.metadataSkipped(url, *entry->state(), progress);
                ++progress.analyzedVideos;
                report.progress(progress);
                break;
            case CacheDecision::hit: {
                assets.push_back(enriched(std::move(*entry->asset()), std::move(*details)));
                if (!entry->sampleSignature() && assets.back().fileIdentitySnapshot) {
                    unsignedHits.emplace_back(url, *assets.back().fileIdentitySnapshot);
                }
                monitor.recordMetadataCacheHit(assets.back().metadata.codec);
                if (entry->quickSignature()) report.quickSignatureKnown(assets.back(), *entry->quickSignature());
                report.assetChecked(assets.back(), progress);
                ++progress.analyzedVideos;
                report.progress(progress);
                break;
            }
            }
        }

        std::vector<MetadataLoadResult> results = loadMissingMetadata(readList, workers, waitIfPaused);
        std::vector<VideoAsset> newAssets;
        for (auto& result : results) {
            if (!result.asset) continue;
            if (const auto known = hashedRows.find(result.url.path());
                known != hashedRows.end() && known->second.metadata.fileSize == result.asset->metadata.fileSize &&
                known->second.metadata.contentModificationDate == result.asset->metadata.contentModificationDate) {
                result.asset->exactHash = known->second.exactHash;
            }
            result.asset = enriched(std::move(*result.asset));
            newAssets.push_back(*result.asset);
            if (unforgotten.contains(result.url.path())) newAssets.back().fileIdentitySnapshot.reset();
        }
        // A save that fails for another reason than a full disk only costs the cache: the asset is
        // still returned and the next scan reads the file again. A full disk ends the scan.
        if (!unsignedHits.empty()) {
            try {
                fingerprintStore_->saveMissingIdentitySnapshots(unsignedHits);
            } catch (const std::exception&) {
                DiskFullError::throwIfMatches(std::current_exception());
            }
        }
        try {
            fingerprintStore_->saveMetadataBatch(newAssets);
        } catch (const std::exception&) {
            DiskFullError::throwIfMatches(std::current_exception());
            for (const auto& asset : newAssets) {
                try {
                    fingerprintStore_->saveMetadata(asset);
                } catch (const std::exception&) {
                    DiskFullError::throwIfMatches(std::current_exception());
                }
            }
        }

        for (auto& result : results) {
            // Results met after cancellation are dropped (though already saved).
            if (cancellation::isCancelled()) continue;
            progress.currentFile = result.url.lastPathComponent();
            if (result.asset) {
                assets.push_back(std::move(*result.asset));
                report.assetChecked(assets.back(), progress);
            } else {
                const std::string description = descriptionOf(result.error);
                // Only what the file itself says is kept; a passing failure leaves the file to be
                // read again by the next scan.
                if (const auto status = libraryStatus(result.error)) {
                    try {
                        fingerprintStore_->recordFailure(result.url, *status, description);
                    } catch (const std::exception&) {
                        // Without a failure row the file is simply read again next time.
                        DiskFullError::throwIfMatches(std::current_exception());
                    }
                }
                Log::info(kLogCategory, L10n::fill("Skipping video %@: %@", {result.url.path(), description}));
                if (VideoContentExtracting::ranOutOfTime(result.error)) report.metadataOutOfTime(result.url, description);
            }
            ++progress.analyzedVideos;
            report.progress(progress);
        }
    };

    const auto chunks = chunked(eligible, std::max<std::int64_t>(32, 8 * workers));
    if (useFingerprintCache && workers > 1 && chunks.size() > 1) {
        // Where the cache may answer, reading each file's attributes, tags and content signature,
        // then its row, is most of a file's cost: workers do both a few chunks ahead, a chunk per
        // hand-over, while this thread reports, one chunk after another in order. A chunk's rows
        // are its own files': the saves of the chunks before it change none of them. A file the
        // cache does not answer for is read and takes its details after the read, as without workers.
        std::vector<std::size_t> indexes(chunks.size());
        std::iota(indexes.begin(), indexes.end(), std::size_t{0});
        std::map<std::size_t, PreparedChunk> ahead; // finished out of turn
        std::size_t nextChunk = 0;
        WorkerWindow<std::size_t, PreparedChunk> window;
        window.operation = [&](const std::size_t& index) {
            PreparedChunk prepared{preparedFiles(chunks[index], true), {}, false};
            if (cancellation::isCancelled()) return prepared;
            prepared.entries = lookedUp(chunks[index], prepared.files);
            prepared.lookedUp = true;
            return prepared;
        };
        window.onOutcome = [&](WindowOutcome<std::size_t, PreparedChunk>&& outcome) {
            if (outcome.error) std::rethrow_exception(outcome.error);
            ahead.emplace(outcome.item, std::move(*outcome.value));
            for (auto next = ahead.find(nextChunk); next != ahead.end(); next = ahead.find(nextChunk)) {
                PreparedChunk prepared = std::move(next->second);
                ahead.erase(next);
                loadChunk(chunks[nextChunk++], std::move(prepared));
            }
        };
        window.run(indexes, static_cast<int>(workers));
    } else {
        for (const auto& chunk : chunks) {
            if (cancellation::isCancelled()) continue;
            loadChunk(chunk, PreparedChunk{preparedFiles(chunk, false), {}, false});
        }
    }

    progress.currentFile.clear();
    report.progress(progress);
    return assets;
}

std::vector<VideoScanner::PreparedFile> VideoScanner::preparedFiles(const std::vector<FileURL>& urls,
                                                                    bool withDetails) {
    std::vector<PreparedFile> prepared(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (cancellation::isCancelled()) break;
        try {
            prepared[i].attributes = VideoAsset::FileIdentitySnapshot::captureAttributes(urls[i]);
        } catch (const std::exception&) {
            continue; // the file is read again, and fails there if it is gone
        }
        if (withDetails) prepared[i].details = detailsOf(urls[i], prepared[i].attributes);
    }
    return prepared;
}

std::vector<VideoScanner::MetadataLoadResult> VideoScanner::loadMissingMetadata(
    const std::vector<FileURL>& urls, std::int64_t workerCount, const std::function<void()>& waitIfPaused) const {
    std::vector<MetadataLoadResult> results;
    if (urls.empty()) return results;

    for (const auto& batch : chunked(urls, std::max<std::int64_t>(1, workerCount))) {
        if (cancellation::isCancelled()) continue;
        waitIfPaused();
        // The whole batch runs at once and ends before the next one starts, so that a pause or a
        // cancellation takes effect between batches. Results arrive in the order reads finish.
        WorkerWindow<FileURL, MetadataLoadResult> window;
        window.operation = [this](const FileURL& url) { return loadOne(url); };
        window.onOutcome = [&results](WindowOutcome<FileURL, MetadataLoadResult>&& outcome) {
            if (outcome.value) {
                results.push_back(std::move(*outcome.value));
            } else {
                results.push_back(MetadataLoadResult{outcome.item, std::nullopt, outcome.error});
            }
        };
        window.run(batch, static_cast<int>(batch.size()));
    }

    // Back into the order of `urls` (the first position of a URL listed twice; unknown ones last).
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < urls.size(); ++i) position.emplace(urls[i].path(), i);
    const auto positionOf = [&position](const FileURL& url) {
        const auto it = position.find(url.path());
        return it == position.end() ? position.size() : it->second;
    };
    std::stable_sort(results.begin(), results.end(), [&](const MetadataLoadResult& a, const MetadataLoadResult& b) {
        return positionOf(a.url) < positionOf(b.url);
    });
    return results;
}

VideoScanner::MetadataLoadResult VideoScanner::loadOne(const FileURL& url) const {
    const auto start = std::chrono::steady_clock::now();
    try {
        VideoMetadata metadata = extractor_->metadata(url);
        VideoAsset asset;
        asset.id = VisualFingerprintExtractor::assetID(url, metadata);
        asset.url = url;
        asset.fastFingerprint = VisualFingerprint::empty(metadata.duration);
        asset.metadata = std::move(metadata);
        asset.libraryStatus = LibraryFileStatus::metadataOK;
        asset.fingerprintVersion = VisualFingerprint::kCurrentAlgorithmVersion;
        ScanPerformanceMonitor::shared().recordMetadataExtraction(secondsSince(start), asset.metadata.codec);
        return MetadataLoadResult{url, std::move(asset), nullptr};
    } catch (...) {
        ScanPerformanceMonitor::shared().recordMetadataFailure(secondsSince(start));
        return MetadataLoadResult{url, std::nullopt, std::current_exception()};
    }
}

VideoScanner::FileDetails VideoScanner::detailsOf(const FileURL& url,
                                                 const std::optional<VideoAsset::FileIdentitySnapshot>& attributes) {
    FileDetails details;
    details.finderTags = FinderMetadataReader::tags(url);
    details.bundleContext = BundleContext::context(url);
    try {
        details.snapshot = attributes ? attributes->withSignature(url) : VideoAsset::FileIdentitySnapshot::capture(url);
    } catch (const std::exception&) {
        details.snapshot.reset();
    }
    return details;
}

VideoAsset VideoScanner::enriched(VideoAsset asset, FileDetails details) {
    asset.finderTags = std::move(details.finderTags);
    asset.bundleContext = std::move(details.bundleContext);
    asset.fileIdentitySnapshot = std::move(details.snapshot);
    return asset;
}

std::optional<LibraryFileStatus> VideoScanner::libraryStatus(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const VisualFingerprintError& e) {
        return e.errorCase() == VisualFingerprintError::Case::noVideoTrack ? LibraryFileStatus::noVideo
                                                                           : LibraryFileStatus::corrupt;
    } catch (const MediaError& e) {
        switch (e.kind()) {
        case MediaError::Kind::noVideoStream: return LibraryFileStatus::noVideo;
        case MediaError::Kind::notAVideo:
        case MediaError::Kind::openFailed:
        case MediaError::Kind::noDecoder:
        case MediaError::Kind::decodeFailed:
        case MediaError::Kind::tooLarge: return LibraryFileStatus::corrupt;
        case MediaError::Kind::unavailable:
        case MediaError::Kind::cancelled:
        case MediaError::Kind::timedOut: return std::nullopt;
        }
        return std::nullopt;
    } catch (const ProcessRunnerError& e) {
        // The program ran and could not read the file; a program killed for its time says nothing.
        if (e.kind() == ProcessRunnerError::Kind::failed) return LibraryFileStatus::corrupt;
        return std::nullopt;
    } catch (const json::JsonError&) {
        return LibraryFileStatus::corrupt; // the probe's answer was no readable description of a video
    } catch (...) {
        // Cancellation, permission, resource and spawn failures, time-outs: nothing about the file.
        return std::nullopt;
    }
}

} // namespace veradon
