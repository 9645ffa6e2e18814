#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/fingerprint/VisualFingerprintMode.hpp"
#include "core/scanner/VideoScanning.hpp"
#include "core/scanner/VideoScannerError.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "support/Waiting.hpp"

namespace veradon::test {

// One file of a fake library: its asset as the metadata loader returns it, the picture content its
// fingerprints show, and the failures its operations raise.
struct FakeFile {
    VideoAsset asset;
    std::string content;                       // files with equal content give equal frames
    std::string bytes;                         // files with equal bytes give equal signatures and hashes
    std::optional<std::string> signature;      // overrides the quick signature the bytes give
    std::optional<LibraryFileState> skipState; // reported as metadataSkipped instead of loaded
    std::set<std::string> failing;             // operations that throw: "signature", "hash", "probe", "fast", "verification"
    std::optional<std::string> knownSignature; // a quick signature loading reports as the cache's
    std::optional<std::string> metadataOutOfTime; // loading reports the file out of time with this description
};

// The operations of a fake scanner, for counts and concurrency.
enum class FakeOperation { signature, hash, probe, fast, verification };

// A scanner over an in-memory library. Fingerprints are made from each file's content label, so
// equal contents match and different contents do not. Counts every call and the largest number of
// calls of one operation running at once. Thread-safe.
class FakeVideoScanner final : public VideoScanning {
public:
    std::vector<FakeFile> files;
    // What discovery says it left out for names that are not valid UTF-8.
    std::int64_t invalidNameItems = 0;
    // Called at the start of every per-file operation (on the worker thread), e.g. to block it.
    std::function<void(FakeOperation, const VideoAsset&)> onOperation;
    // Calls of an operation listed here wait until that many of its calls run at once (or 2 s pass).
    std::map<FakeOperation, int> holdUntilConcurrent;

    // Builds an asset with the given id, file name in /lib, duration and size.
    static VideoAsset makeAsset(const std::string& id, const std::string& name, double duration, std::int64_t size);
    // The fingerprint a file of `content` gives for `samples` samples.
    static VisualFingerprint fingerprintFor(const std::string& content, std::int64_t samples, double duration);

    FakeFile& add(const std::string& id, const std::string& name, double duration, std::int64_t size,
                  const std::string& content, const std::string& bytes = {});

    int calls(FakeOperation operation) const;
    int calls(FakeOperation operation, const std::string& id) const;
    int maxConcurrent(FakeOperation operation) const;
    int discoverCalls() const;
    // How often the scan let go of upcoming samples, and how many per-file operations ran after the
    // last time.
    int forgetCalls() const;
    int callsAfterLastForget() const;

    Discovery discoverVideos(const std::vector<FileURL>& roots, bool includeHiddenFiles,
                             bool scanInsideMediaBundles) const override;
    std::vector<FileURL> deduplicatedURLs(const std::vector<FileURL>& urls) const override;
    std::vector<VideoAsset> loadMetadata(const std::vector<FileURL>& urls, bool useFingerprintCache,
                                         const MetadataCallbacks& callbacks = {}) const override;
    std::string quickExactSignature(const VideoAsset& asset) const override;
    VideoAsset ensureExactHash(const VideoAsset& asset, bool useFingerprintCache) const override;
    VideoAsset ensureProbeFingerprint(const VideoAsset& asset, bool useFingerprintCache) const override;
    VideoAsset ensureFastFingerprint(const VideoAsset& asset, bool useFingerprintCache) const override;
    VideoAsset ensureVerificationFingerprint(const VideoAsset& asset, bool useFingerprintCache) const override;
    // As the scanner does, these answer nothing when the cache is allowed and the asset already
    // carries the hash or fingerprint (still counted as a call).
    std::optional<VideoAsset> exactHashUpdate(const VideoAsset& asset, bool useFingerprintCache) const override;
    std::optional<VideoAsset> probeFingerprintUpdate(const VideoAsset& asset, bool useFingerprintCache) const override;
    std::optional<VideoAsset> fastFingerprintUpdate(const VideoAsset& asset, bool useFingerprintCache) const override;
    void forgetUpcomingSamples() const override;

private:
    int totalCalls() const; // with mutex_ held
    const FakeFile& file(const std::string& id) const;
    // Ends a call's concurrency count.
    struct Running {
        const FakeVideoScanner* owner;
        FakeOperation operation;
        ~Running();
    };
    // Counts the call and its concurrency, and holds it while `holdUntilConcurrent` asks to.
    void begin(FakeOperation operation, const VideoAsset& asset) const;
    // Runs the hook and throws when the file fails this operation.
    void check(FakeOperation operation, const VideoAsset& asset) const;
    // A counted, checked fingerprint call: the asset with a fingerprint of `samples` samples in
    // `field`; the probe refuses files whose status rules out visual work, as the scanner does.
    // A counted, checked call that answers nothing when `cached`, else what `make` returns.
    template <typename Make>
    std::optional<VideoAsset> unlessCached(FakeOperation operation, const VideoAsset& asset, bool cached,
                                           Make make) const;
    template <typename Field>
    VideoAsset fingerprinted(FakeOperation operation, const VideoAsset& asset, std::int64_t samples,
                             Field VideoAsset::*field) const;

    // The counts change in the scanner's const operations.
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    mutable std::map<std::pair<FakeOperation, std::string>, int> calls_;
    mutable std::map<FakeOperation, int> running_;
    mutable std::map<FakeOperation, int> maxRunning_;
    mutable int discoverCalls_ = 0;
    mutable int forgetCalls_ = 0;
    mutable int callsAtLastForget_ = 0;
};

inline const char* operationName(FakeOperation operation) {
    switch (operation) {
    case FakeOperation::signature: return "signature";
    case FakeOperation::hash: return "hash";
    case FakeOperation::probe: return "probe";
    case FakeOperation::fast: return "fast";
    case FakeOperation::verification: return "verification";
    }
    return "?";
}

// The text of the error the fake raises for a failing operation.
inline std::string fakeFailureText(const std::string& operation, const std::string& name) {
    return operation + " failed for " + name;
}

inline VideoAsset FakeVideoScanner::makeAsset(const std::string& id, const std::string& name, double duration,
                                       std::int64_t size) {
    VideoAsset asset;
    asset.id = id;
    asset.url = FileURL("/lib/" + name);
    asset.metadata.duration = duration;
    asset.metadata.fileSize = size;
    asset.metadata.frameRate = 25;
    asset.metadata.width = 320;
    asset.metadata.height = 240;
    asset.fastFingerprint = VisualFingerprint::empty(duration);
    return asset;
}

inline VisualFingerprint FakeVideoScanner::fingerprintFor(const std::string& content, std::int64_t samples, double duration) {
    VisualFingerprint fingerprint;
    fingerprint.requestedSamples = samples;
    fingerprint.duration = duration;
    for (std::int64_t i = 0; i < samples; ++i) {
        FrameHash frame;
        frame.position = static_cast<double>(i) / static_cast<double>(samples);
        frame.time = frame.position * duration;
        const auto fill = static_cast<std::uint8_t>(
            20 + std::hash<std::string>{}(content + "@" + std::to_string(static_cast<long long>(frame.position * 1e6))) % 200);
        frame.hash = fill;
        frame.lumaMean = 128;
        frame.lumaVariance = 100;
        frame.grayBytes = std::vector<std::uint8_t>(FrameHash::kGrayByteCount, fill);
        fingerprint.frames.push_back(std::move(frame));
    }
    return fingerprint;
}

inline FakeFile& FakeVideoScanner::add(const std::string& id, const std::string& name, double duration, std::int64_t size,
                                const std::string& content, const std::string& bytes) {
    files.push_back(FakeFile{makeAsset(id, name, duration, size), content, bytes.empty() ? id : bytes, {}, {}, {}, {}, {}});
    return files.back();
}

inline int FakeVideoScanner::calls(FakeOperation operation) const {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [key, count] : calls_) {
        if (key.first == operation) total += count;
    }
    return total;
}

inline int FakeVideoScanner::calls(FakeOperation operation, const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto found = calls_.find({operation, id});
    return found == calls_.end() ? 0 : found->second;
}

inline int FakeVideoScanner::maxConcurrent(FakeOperation operation) const {
    std::lock_guard lock(mutex_);
    const auto found = maxRunning_.find(operation);
    return found == maxRunning_.end() ? 0 : found->second;
}

inline int FakeVideoScanner::discoverCalls() const {
    std::lock_guard lock(mutex_);
    return discoverCalls_;
}

inline int FakeVideoScanner::forgetCalls() const {
    std::lock_guard lock(mutex_);
    return forgetCalls_;
}

inline int FakeVideoScanner::callsAfterLastForget() const {
    std::lock_guard lock(mutex_);
    return totalCalls() - callsAtLastForget_;
}

inline void FakeVideoScanner::forgetUpcomingSamples() const {
    std::lock_guard lock(mutex_);
    ++forgetCalls_;
    callsAtLastForget_ = totalCalls();
}

inline int FakeVideoScanner::totalCalls() const {
    int total = 0;
    for (const auto& [key, count] : calls_) total += count;
    return total;
}

inline const FakeFile& FakeVideoScanner::file(const std::string& id) const {
    for (const auto& f : files) {
        if (f.asset.id == id) return f;
    }
    throw std::logic_error("no fake file " + id);
}

inline FakeVideoScanner::Running::~Running() {
    {
        std::lock_guard lock(owner->mutex_);
        --owner->running_[operation];
    }
    owner->changed_.notify_all();
}

inline void FakeVideoScanner::begin(FakeOperation operation, const VideoAsset& asset) const {
    {
        std::unique_lock lock(mutex_);
        ++calls_[{operation, asset.id}];
        const int now = ++running_[operation];
        maxRunning_[operation] = std::max(maxRunning_[operation], now);
        changed_.notify_all();
        if (const auto hold = holdUntilConcurrent.find(operation); hold != holdUntilConcurrent.end()) {
            changed_.wait_for(lock, test::kPatience, [&] { return maxRunning_[operation] >= hold->second; });
        }
    }
}

inline void FakeVideoScanner::check(FakeOperation operation, const VideoAsset& asset) const {
    if (onOperation) onOperation(operation, asset);
    const FakeFile& f = file(asset.id);
    if (f.failing.contains(operationName(operation))) {
        throw std::runtime_error(fakeFailureText(operationName(operation), asset.displayName()));
    }
}

inline VideoScanning::Discovery FakeVideoScanner::discoverVideos(const std::vector<FileURL>&, bool, bool) const {
    {
        std::lock_guard lock(mutex_);
        ++discoverCalls_;
    }
    Discovery discovery;
    for (const auto& f : files) {
        if (cancellation::isCancelled()) break;
        discovery.urls.push_back(f.asset.url);
    }
    std::sort(discovery.urls.begin(), discovery.urls.end());
    discovery.invalidNameItems = invalidNameItems;
    return discovery;
}

inline std::vector<FileURL> FakeVideoScanner::deduplicatedURLs(const std::vector<FileURL>& urls) const {
    std::vector<FileURL> unique;
    std::set<std::string> seen;
    for (const auto& url : urls) {
        if (seen.insert(url.fsPath().lexically_normal().string()).second) unique.push_back(url);
    }
    return unique;
}

inline std::vector<VideoAsset> FakeVideoScanner::loadMetadata(const std::vector<FileURL>& urls, bool,
                                                              const MetadataCallbacks& callbacks) const {
    const auto report = [&](const ScanProgress& progress) {
        if (callbacks.progress) callbacks.progress(progress);
    };
    ScanProgress progress;
    progress.discoveredVideos = static_cast<std::int64_t>(urls.size());
    std::vector<VideoAsset> loaded;
    for (const auto& url : urls) {
        if (cancellation::isCancelled()) break;
        if (callbacks.waitIfPaused) callbacks.waitIfPaused();
        if (cancellation::isCancelled()) break;
        const auto found = std::find_if(files.begin(), files.end(), [&](const FakeFile& f) { return f.asset.url == url; });
        ++progress.analyzedVideos;
        progress.currentFile = url.lastPathComponent();
        if (found == files.end()) {
            report(progress);
            continue;
        }
        if (found->metadataOutOfTime) {
            if (callbacks.metadataOutOfTime) callbacks.metadataOutOfTime(url, *found->metadataOutOfTime);
        } else if (found->skipState) {
            if (callbacks.metadataSkipped) callbacks.metadataSkipped(url, *found->skipState, progress);
        } else {
            loaded.push_back(found->asset);
            if (found->knownSignature && callbacks.quickSignatureKnown) {
                callbacks.quickSignatureKnown(found->asset, *found->knownSignature);
            }
            if (callbacks.assetChecked) callbacks.assetChecked(found->asset, progress);
        }
        report(progress);
    }
    progress.currentFile.clear();
    report(progress);
    return loaded;
}

inline std::string FakeVideoScanner::quickExactSignature(const VideoAsset& asset) const {
    begin(FakeOperation::signature, asset);
    Running running{this, FakeOperation::signature};
    check(FakeOperation::signature, asset);
    const FakeFile& f = file(asset.id);
    return f.signature ? *f.signature : "sig-" + f.bytes;
}

inline VideoAsset FakeVideoScanner::ensureExactHash(const VideoAsset& asset, bool useFingerprintCache) const {
    begin(FakeOperation::hash, asset);
    Running running{this, FakeOperation::hash};
    check(FakeOperation::hash, asset);
    if (useFingerprintCache && asset.hasExactHash()) return asset;
    VideoAsset hashed = asset;
    hashed.exactHash = "hash-" + file(asset.id).bytes;
    return hashed;
}

template <typename Field>
VideoAsset FakeVideoScanner::fingerprinted(FakeOperation operation, const VideoAsset& asset, std::int64_t samples,
                                           Field VideoAsset::*field) const {
    begin(operation, asset);
    Running running{this, operation};
    check(operation, asset);
    if (operation == FakeOperation::probe && asset.shouldSkipVisualFingerprinting())
        throw VideoScannerError::skipped(asset.url, asset.libraryStatus);
    VideoAsset result = asset;
    result.*field = fingerprintFor(file(asset.id).content, samples, asset.metadata.duration);
    return result;
}

inline VideoAsset FakeVideoScanner::ensureProbeFingerprint(const VideoAsset& asset, bool) const {
    return fingerprinted(FakeOperation::probe, asset, 5, &VideoAsset::fastFingerprint);
}

inline VideoAsset FakeVideoScanner::ensureFastFingerprint(const VideoAsset& asset, bool) const {
    return fingerprinted(FakeOperation::fast, asset, 24, &VideoAsset::fastFingerprint);
}

template <typename Make>
std::optional<VideoAsset> FakeVideoScanner::unlessCached(FakeOperation operation, const VideoAsset& asset, bool cached,
                                                         Make make) const {
    if (!cached) return make();
    begin(operation, asset);
    Running running{this, operation};
    check(operation, asset);
    return std::nullopt;
}

inline std::optional<VideoAsset> FakeVideoScanner::exactHashUpdate(const VideoAsset& asset,
                                                                   bool useFingerprintCache) const {
    return unlessCached(FakeOperation::hash, asset, useFingerprintCache && asset.hasExactHash(),
                        [&] { return ensureExactHash(asset, useFingerprintCache); });
}

inline std::optional<VideoAsset> FakeVideoScanner::probeFingerprintUpdate(const VideoAsset& asset,
                                                                          bool useFingerprintCache) const {
    const bool cached =
        useFingerprintCache && asset.hasProbeFingerprint() && !asset.shouldSkipVisualFingerprinting();
    return unlessCached(FakeOperation::probe, asset, cached,
                        [&] { return ensureProbeFingerprint(asset, useFingerprintCache); });
}

inline std::optional<VideoAsset> FakeVideoScanner::fastFingerprintUpdate(const VideoAsset& asset,
                                                                         bool useFingerprintCache) const {
    return unlessCached(FakeOperation::fast, asset, useFingerprintCache && asset.hasFastFingerprint(),
                        [&] { return ensureFastFingerprint(asset, useFingerprintCache); });
}

inline VideoAsset FakeVideoScanner::ensureVerificationFingerprint(const VideoAsset& asset, bool) const {
    return fingerprinted(FakeOperation::verification, asset, 48, &VideoAsset::verificationFingerprint);
}

} // namespace veradon::test
