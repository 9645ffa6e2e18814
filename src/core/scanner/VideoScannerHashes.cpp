/*
 * Supplies a file's quick signature and exact hash, reusing a known value before reading the file.
 * Both paths capture the file's identity before the read; the hash path compares it again
 * afterwards, while the signature path hands it to the store with the result.
 */
#include <chrono>
#include <optional>
#include <utility>

#include "core/incoming/IncomingFileIdentity.hpp"
#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/scanner/VideoScanner.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/base/Elapsed.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileError.hpp"

namespace veradon {

std::string VideoScanner::quickExactSignature(const VideoAsset& asset) const {
    FingerprintStore& store = fingerprintStore();
    // A cached signature returns before the clock starts, so the prefilter time covers computed
    // signatures only, their save included.
    if (auto cached = store.cachedQuickSignature(asset.url)) return *cached;
    const auto start = std::chrono::steady_clock::now();
    const IncomingFileIdentity identity = IncomingFileIdentity::capture(asset.url);
    std::string signature = extractor().quickExactSignature(asset.url, asset.metadata.fileSize);
    store.saveQuickSignature(signature, asset.url, identity);
    ScanPerformanceMonitor::shared().recordExactPrefilter(secondsSince(start));
    return signature;
}

VideoAsset VideoScanner::ensureExactHash(const VideoAsset& asset, bool useFingerprintCache) const {
    std::optional<VideoAsset> hashed = exactHashUpdate(asset, useFingerprintCache);
    return hashed ? std::move(*hashed) : asset;
}

// Empty means the asset already holds its hash and nothing was written; with the cache off, even a
// present hash is computed again.
std::optional<VideoAsset> VideoScanner::exactHashUpdate(const VideoAsset& asset, bool useFingerprintCache) const {
    if (useFingerprintCache && asset.hasExactHash()) {
        ScanPerformanceMonitor::shared().recordFingerprintCacheHit();
        return std::nullopt;
    }
    const auto start = std::chrono::steady_clock::now();
    const IncomingFileIdentity before = IncomingFileIdentity::capture(asset.url);
    VideoAsset hashed = asset;
    hashed.exactHash = extractor().exactHash(asset.url);
    // Recorded ahead of the checks below, so a hash they discard still counts its time.
    ScanPerformanceMonitor::shared().recordExactHash(secondsSince(start));
    cancellation::checkCancellation();
    // A file changed during hashing may have given a mix of old and new bytes; throwing before the
    // save keeps that hash out of the store.
    if (IncomingFileIdentity::capture(asset.url) != before) throw FileError::readUnknown();
    fingerprintStore().save(hashed, std::nullopt);
    return hashed;
}

} // namespace veradon
