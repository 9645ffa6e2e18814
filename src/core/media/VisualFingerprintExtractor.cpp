#include "core/media/VisualFingerprintExtractor.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/base/Localization.hpp"
#include "platform/base/Chunked.hpp"
#include "platform/base/Elapsed.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/FileStatus.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/VideoFile.hpp"

namespace veradon {
namespace {

constexpr double kTimescale = 600; // requested times and tolerances lie on a 1/600 s grid
constexpr double kThumbnailTolerance = 0.2;
constexpr float kMinimumLumaVariance = 1.0f;

double onTimescale(double seconds) {
    return static_cast<double>(numbers::roundedInt64(seconds * kTimescale)) / kTimescale;
}

// The media layer's cancellation becomes the system's cancellation error; its other errors get
// their localized description.
[[noreturn]] void rethrowMediaError(const MediaError& error) {
    if (error.kind() == MediaError::Kind::cancelled) throw CancellationError();
    const auto& a = error.arguments();
    switch (a.size()) {
    case 0: throw MediaError(error, L10n::tr(error.messageFormat()));
    case 1: throw MediaError(error, L10n::format(error.messageFormat(), {a[0]}));
    default: throw MediaError(error, L10n::format(error.messageFormat(), {a[0], a[1]}));
    }
}

double lengthOf(VideoFile& file) {
    try {
        return file.videoLength();
    } catch (const MediaError& error) {
        rethrowMediaError(error);
    }
}

} // namespace

VisualFingerprintExtractor::VisualFingerprintExtractor() : VisualFingerprintExtractor(Options{}) {}

VisualFingerprintExtractor::VisualFingerprintExtractor(Options options) : options_(options) {}

VideoFile VisualFingerprintExtractor::openFile(const FileURL& url) const {
    VideoFileOptions fileOptions;
    fileOptions.stopToken = cancellation::currentToken();
    fileOptions.timeout = options_.timeout;
    fileOptions.deadline = std::chrono::steady_clock::now() + options_.fileBudget;
    fileOptions.decoderThreads = options_.decoderThreads;
    try {
        return VideoFile(url.path(), fileOptions);
    } catch (const MediaError& error) {
        if (error.kind() == MediaError::Kind::noVideoStream) throw VisualFingerprintError::noVideoTrack(url);
        rethrowMediaError(error);
    }
}

void VisualFingerprintExtractor::addTotals(const VideoFile& file) {
    const auto& s = file.statistics();
    framesDecoded_ += s.framesDecoded;
    seeks_ += s.seeks;
    seekRetries_ += s.seekRetries;
    decodesFromStart_ += s.decodesFromStart;
}

VisualFingerprintExtractor::DecodeTotals VisualFingerprintExtractor::decodeTotals() const {
    return DecodeTotals{framesDecoded_.load(), seeks_.load(), seekRetries_.load(), decodesFromStart_.load()};
}

// ---- metadata ----

VideoMetadata VisualFingerprintExtractor::metadata(const FileURL& url) {
    VideoFile file = openFile(url);
    const VideoStreamInfo& info = file.info();
    const FileStatus status = FileStatus::read(url.fsPath());
    VideoMetadata metadata;
    // The video's own length, over which its samples are spread: a container's pre-roll or sound
    // before the first picture is not part of it.
    metadata.duration = lengthOf(file);
    metadata.width = info.width;
    metadata.height = info.height;
    metadata.codec = info.codecName;
    metadata.frameRate = info.frameRate;
    metadata.bitrate = info.bitRate;
    metadata.fileSize = status.size;
    metadata.contentModificationDate = status.modificationDate();
    metadata.creationDate = status.creationDate();
    return metadata;
}

// ---- identifiers and schedules ----

std::string VisualFingerprintExtractor::assetID(const FileURL& url, const VideoMetadata& metadata) {
    return VideoAsset::identifier(url.path(), metadata.fileSize, metadata.contentModificationDate);
}

std::int64_t VisualFingerprintExtractor::positionKey(double position) {
    return numbers::roundedInt64(position * 1'000'000);
}

double VisualFingerprintExtractor::roundedPosition(double position) {
    return std::round(position * 1'000'000) / 1'000'000;
}

std::vector<double> VisualFingerprintExtractor::uniformPositions(std::int64_t count) {
    if (count < 2) return {0.5};
    std::vector<double> positions;
    positions.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const double fraction = static_cast<double>(i) / static_cast<double>(count - 1);
        positions.push_back(roundedPosition(fraction * 0.92 + 0.04));
    }
    return positions;
}

std::vector<double> VisualFingerprintExtractor::samplePositions(std::int64_t count) {
    if (count < 2) return {0.5};
    const auto wanted = static_cast<std::size_t>(count);
    std::vector<double> positions;
    std::set<std::int64_t> keys;
    const auto add = [&](double position) {
        const double rounded = roundedPosition(position);
        if (keys.insert(positionKey(rounded)).second) positions.push_back(rounded);
    };

    add(0.5);
    for (const double anchor : {0.04, 0.27, 0.73, 0.96}) {
        if (positions.size() >= wanted) break;
        add(anchor);
    }

    std::deque<std::int64_t> gridSizes{24};
    if (count >= 25) gridSizes.push_back(count);
    std::int64_t grid = gridSizes.front();
    gridSizes.pop_front();
    // At a resolution of 0.000001 the span holds 920,001 distinct positions; finer grids add nothing.
    constexpr std::int64_t kFinestUsefulGrid = 2'000'000;
    while (positions.size() < wanted && grid <= kFinestUsefulGrid) {
        for (const double position : uniformPositions(grid)) {
            if (positions.size() >= wanted) break;
            add(position);
        }
        if (!gridSizes.empty()) {
            grid = gridSizes.front();
            gridSizes.pop_front();
        } else {
            grid *= 2;
        }
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

std::map<std::int64_t, FrameHash> VisualFingerprintExtractor::reusableFrameMap(
    const std::optional<VisualFingerprint>& fingerprint, double videoStart) {
    std::map<std::int64_t, FrameHash> map;
    if (!fingerprint) return map;
    // Below a millisecond no sample time moves onto another picture.
    constexpr double kSameTimeline = 0.001;
    const bool sameTimeline = fingerprint->algorithmVersion == VisualFingerprint::kCurrentAlgorithmVersion &&
                              !fingerprint->onVideoTimeline && std::fabs(videoStart) < kSameTimeline;
    if (!fingerprint->isCurrentAlgorithm() && !sameTimeline) return map;
    for (const FrameHash& frame : fingerprint->frames) map[positionKey(frame.position)] = frame;
    return map;
}

std::int64_t VisualFingerprintExtractor::keptSampleCount(std::int64_t modeCount,
                                                        const std::optional<VisualFingerprint>& reusing,
                                                        const std::map<std::int64_t, FrameHash>& reusable) {
    if (!reusing || reusable.empty() || reusing->isCurrentAlgorithm()) return modeCount;
    return std::max(modeCount, reusing->requestedSamples);
}

std::vector<std::vector<double>> VisualFingerprintExtractor::extractionBatches(const std::vector<double>& positions) {
    return chunked(positions, static_cast<std::int64_t>(kBatchSize));
}

bool VisualFingerprintExtractor::addHashedFrame(const ImageHasher& hasher, double position, double time, Bitmap& image,
                                                std::map<std::int64_t, FrameHash>& frameMap) {
    ImageHashResult hashed;
    try {
        hashed = hasher.phash(image);
    } catch (const std::exception&) {
        return false;
    }
    image = Bitmap(); // the picture is no longer needed
    if (!(hashed.lumaVariance >= kMinimumLumaVariance)) return true;
    frameMap[positionKey(position)] =
        FrameHash{position, time, hashed.hash, hashed.lumaMean, hashed.lumaVariance, std::move(hashed.grayBytes)};
    return true;
}

VisualFingerprint VisualFingerprintExtractor::collectedFingerprint(const std::vector<double>& positions,
                                                                   const std::map<std::int64_t, FrameHash>& frameMap,
                                                                   std::int64_t requestedSamples, double duration) {
    VisualFingerprint result;
    result.algorithmVersion = VisualFingerprint::kCurrentAlgorithmVersion;
    result.requestedSamples = requestedSamples;
    result.duration = duration;
    for (const double position : positions) {
        if (const auto it = frameMap.find(positionKey(position)); it != frameMap.end()) result.frames.push_back(it->second);
    }
    return result;
}

VisualFingerprint VisualFingerprintExtractor::assembledFingerprint(const std::vector<double>& positions,
                                                                   const std::map<std::int64_t, FrameHash>& frameMap,
                                                                   std::int64_t requestedSamples, double duration,
                                                                   std::size_t missingCount, std::size_t decodedCount,
                                                                   std::size_t failureCount) {
    VisualFingerprint result = collectedFingerprint(positions, frameMap, requestedSamples, duration);
    if (result.usefulFrames().empty() && missingCount > 0 && (decodedCount != missingCount || failureCount > 0)) {
        throw VisualFingerprintError::imageCouldNotBeRead();
    }
    return result;
}

double VisualFingerprintExtractor::videoSpan(double duration, double videoStart) {
    const double span = duration - std::max(0.0, videoStart);
    return span > 0 ? span : duration;
}

double VisualFingerprintExtractor::frameTolerance(double duration) {
    return onTimescale(std::min(duration / 200.0, 0.25));
}

std::optional<VisualFingerprint::Damage> VisualFingerprintExtractor::sampleDamage(std::size_t requestedCount,
                                                                                 std::size_t unreadableCount,
                                                                                 std::size_t cutShortCount) {
    if (cutShortCount == 0 && unreadableCount * 3 <= requestedCount) return std::nullopt;
    const std::size_t lost = std::min(requestedCount, unreadableCount + cutShortCount);
    return VisualFingerprint::Damage{static_cast<std::int64_t>(requestedCount - lost),
                                     static_cast<std::int64_t>(requestedCount)};
}

void VisualFingerprintExtractor::requireReadableSamples(const FileURL& url, std::size_t requestedCount,
                                                        std::size_t unreadableCount, std::size_t cutShortCount) {
    if (const auto damage = sampleDamage(requestedCount, unreadableCount, cutShortCount)) {
        throw VisualFingerprintError::damaged(url, damage->readCount, damage->requestedCount);
    }
}

void VisualFingerprintExtractor::requireReadableSamples(const FileURL& url, std::size_t requestedCount,
                                                        std::size_t unreadableCount, std::size_t cutShortCount,
                                                        VisualFingerprint read) {
    if (const auto damage = sampleDamage(requestedCount, unreadableCount, cutShortCount)) {
        read.damage = damage;
        throw VisualFingerprintError::damaged(url, std::move(read));
    }
}

void VisualFingerprintExtractor::requireNoKnownDamage(const FileURL& url, const std::optional<VisualFingerprint>& reusing,
                                                      std::int64_t requestedSamples) {
    if (!reusing || !reusing->damage || !reusing->isCurrentAlgorithm()) return;
    if (reusing->requestedSamples < requestedSamples) return;
    throw VisualFingerprintError::damaged(url, *reusing);
}

// ---- decoding ----

VisualFingerprintExtractor::DecodedBatch VisualFingerprintExtractor::decodedFrames(
    VideoFile& file, const std::vector<double>& positions, double duration, double tolerance, int maximumSize,
    const std::function<void(DecodedFrame&)>& take) {
    std::vector<double> requested;
    requested.reserve(positions.size());
    for (const double position : positions) requested.push_back(onTimescale(duration * position));

    DecodedBatch batch;
    for (const double time : requested) {
        std::optional<VideoFrame> frame;
        try {
            frame = file.frameAt(time, tolerance, tolerance, maximumSize, maximumSize);
        } catch (const MediaError& error) {
            // A file too large or out of time fails as a whole; another failure loses this time only.
            if (error.kind() == MediaError::Kind::cancelled || error.kind() == MediaError::Kind::tooLarge ||
                error.kind() == MediaError::Kind::timedOut) {
                rethrowMediaError(error);
            }
            ++batch.unreadable;
            ++batch.broken;
            continue;
        }
        if (frame && frame->cutShort) {
            ++batch.cutShort;
            continue;
        }
        if (!frame || !frame->isIntact()) {
            ++batch.unreadable;
            if (!frame || frame->damaged) ++batch.broken;
            continue;
        }
        // The answer belongs to the position whose requested time is nearest (the first on ties).
        std::size_t nearest = 0;
        for (std::size_t i = 1; i < requested.size(); ++i) {
            if (std::fabs(requested[i] - time) < std::fabs(requested[nearest] - time)) nearest = i;
        }
        DecodedFrame decoded{positions[nearest], frame->time, std::move(frame->image)};
        ++batch.decoded;
        take(decoded);
    }
    return batch;
}

VisualFingerprint VisualFingerprintExtractor::fingerprint(const FileURL& url, VisualFingerprintMode mode,
                                                          const std::optional<VisualFingerprint>& reusing) {
    ScanPerformanceMonitor::shared().recordFingerprint(mode);
    requireNoKnownDamage(url, reusing, sampleCount(mode));
    const auto start = std::chrono::steady_clock::now();
    VideoFile file = [&] {
        try {
            return openFile(url);
        } catch (const VisualFingerprintError&) {
            // A file without pictures has no frame to read.
            throw VisualFingerprintError::imageCouldNotBeRead();
        }
    }();
    const double duration = file.info().duration;
    if (!(duration > 0)) throw VisualFingerprintError::imageCouldNotBeRead();
    const double span = lengthOf(file);
    const double tolerance = frameTolerance(span);

    std::map<std::int64_t, FrameHash> frameMap = reusableFrameMap(reusing, file.info().videoStart);
    const std::int64_t count = keptSampleCount(sampleCount(mode), reusing, frameMap);
    const std::vector<double> positions = samplePositions(count);
    std::vector<double> missing;
    for (const double position : positions) {
        if (!frameMap.contains(positionKey(position))) missing.push_back(position);
    }

    std::size_t decodedCount = 0;
    std::size_t failureCount = 0;
    std::size_t unreadableCount = 0;
    std::size_t cutShortCount = 0;
    std::size_t brokenCount = 0;
    try {
        for (const auto& batch : extractionBatches(missing)) {
            cancellation::checkCancellation();
            if (batch.empty()) continue;
            // Each picture is hashed and let go before the next is decoded, so that the memory of
            // one picture serves the next instead of a batch's worth going back to the system and
            // being faulted in anew.
            const auto decoded = decodedFrames(file, batch, span, tolerance, kMaximumFrameSize, [&](DecodedFrame& frame) {
                if (!addHashedFrame(imageHasher_, frame.position, frame.time, frame.image, frameMap)) ++failureCount;
            });
            decodedCount += decoded.decoded;
            unreadableCount += decoded.unreadable;
            cutShortCount += decoded.cutShort;
            brokenCount += decoded.broken;
        }
    } catch (...) {
        addTotals(file);
        throw;
    }
    addTotals(file);
    ScanPerformanceMonitor::shared().recordFrameExtraction(static_cast<std::int64_t>(missing.size()), secondsSince(start));
    requireReadableSamples(url, missing.size(), unreadableCount, cutShortCount,
                           collectedFingerprint(positions, frameMap, count, duration));

    VisualFingerprint result =
        assembledFingerprint(positions, frameMap, count, duration, missing.size(), decodedCount, failureCount);
    // Points given by a stored fingerprint were read then; only the ones decoded now can fail.
    result.unreadableSamples = static_cast<std::int64_t>(brokenCount);
    return result;
}

// ---- thumbnail ----

Bitmap VisualFingerprintExtractor::thumbnail(const FileURL& url, double seconds, Size maximumSize) {
    VideoFile file = openFile(url);
    const auto side = [](double value) {
        return static_cast<int>(std::clamp<std::int64_t>(numbers::roundedInt64(value), 1, Bitmap::kMaxDimension));
    };
    std::optional<VideoFrame> frame;
    try {
        frame = file.frameAt(onTimescale(seconds), kThumbnailTolerance, kThumbnailTolerance, side(maximumSize.width),
                             side(maximumSize.height));
    } catch (const MediaError& error) {
        addTotals(file);
        rethrowMediaError(error);
    }
    addTotals(file);
    if (!frame) {
        rethrowMediaError(MediaError(MediaError::Kind::decodeFailed, "No frame near %@ seconds in %@.",
                                     {numbers::fixedDecimal(seconds, 3), url.lastPathComponent()}));
    }
    return std::move(frame->image);
}

} // namespace veradon
