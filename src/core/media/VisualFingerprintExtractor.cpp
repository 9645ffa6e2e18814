#include "core/media/VisualFingerprintExtractor.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <tuple>

#include "core/media/BlackEdges.hpp"
#include "core/media/VideoBars.hpp"
#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/model/video/VideoAsset.hpp"
#include "core/media/VisualFingerprintError.hpp"
#include "core/base/Localization.hpp"
#include "platform/base/Chunked.hpp"
#include "platform/base/Elapsed.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/image/Luma.hpp"
#include "platform/image/PictureBufferPool.hpp"
#include "platform/media/DetailScale.hpp"
#include "platform/media/MediaError.hpp"
#include "platform/media/PictureRate.hpp"
#include "platform/media/VideoFile.hpp"

namespace veradon {
namespace {

constexpr double kTimescale = 600; // requested times and tolerances lie on a 1/600 s grid
constexpr double kThumbnailTolerance = 0.2;
constexpr float kMinimumLumaVariance = 1.0f;

// A frame's colour picture, or none for a gray frame (whose hash result holds no colour).
ColourBytes colourOf(std::vector<std::uint8_t> colourBytes) {
    if (colourBytes.empty()) return std::nullopt;
    return ColourBytes(std::move(colourBytes));
}

// Set on a thread while it makes a fingerprint again after its first try ran out of time: the
// files it opens get the budgets of a second try.
thread_local bool secondTry = false;

// The bounds both show together; either when the other is none.
std::optional<PictureBounds> united(const std::optional<PictureBounds>& a, const std::optional<PictureBounds>& b) {
    if (!a || !b) return a ? a : b;
    return a->unitedWith(*b);
}

// The picture a fingerprint that reuses frames of `reusing` (none when `reusesFrames` is false)
// starts from: the one those frames showed.
std::optional<PictureBounds> reusedPicture(const std::optional<VisualFingerprint>& reusing, bool reusesFrames) {
    return reusesFrames && reusing ? reusing->picture : std::nullopt;
}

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

// The sample count of the fingerprint that nearly always follows one of `mode`; 0 when none does
// often enough to pay for hashing its samples ahead. Most files probed never get a fast fingerprint,
// while nearly every file with a fast fingerprint is verified.
std::int64_t nextSampleCount(VisualFingerprintMode mode) {
    return mode == VisualFingerprintMode::fast ? sampleCount(VisualFingerprintMode::verification) : 0;
}

// Whether a fingerprint of `mode` takes part in looking ahead: one that answers samples for the
// next, or one whose samples an earlier one may have answered. Only such a call examines the file
// and visits the kept answers.
bool looksAhead(VisualFingerprintMode mode) {
    return nextSampleCount(mode) > 0 || sampleCount(mode) == nextSampleCount(VisualFingerprintMode::fast);
}

// The file as it is now; nullopt when it cannot be examined.
std::optional<UpcomingSampleCache::FileKey> fileKeyOf(const FileURL& url) {
    try {
        const FileStatus status = FileStatus::read(url.fsPath());
        return UpcomingSampleCache::FileKey{url.path(), status.size, status.modifiedAt, status.inode, status.device};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<double> requestTimes(const std::vector<double>& positions, double span) {
    std::vector<double> times;
    times.reserve(positions.size());
    for (const double position : positions) times.push_back(onTimescale(span * position));
    return times;
}

// The positions of `next` not yet known whose pictures a decode of the requests at `required` passes
// or nearly reaches without a seek of its own: those between the keyframe a request's decoding starts
// from and the request, and those in the same group of pictures as a request.
std::vector<double> positionsOnTheWay(const VideoFile& file, const std::vector<double>& next,
                                      const std::map<std::int64_t, FrameHash>& known,
                                      const std::vector<double>& requestedPositions,
                                      const std::vector<double>& required, double span, double tolerance) {
    std::set<std::int64_t> skip;
    for (const double position : requestedPositions) skip.insert(VisualFingerprintExtractor::positionKey(position));
    std::vector<std::pair<double, double>> runs; // (keyframe, request) of each request
    for (const double time : required) {
        if (const auto keyframe = file.keyframeBefore(time - tolerance)) runs.emplace_back(*keyframe, time);
    }
    std::vector<double> onTheWay;
    for (const double position : next) {
        const std::int64_t key = VisualFingerprintExtractor::positionKey(position);
        if (skip.contains(key) || known.contains(key)) continue;
        const double time = onTimescale(span * position);
        const auto keyframe = file.keyframeBefore(time - tolerance);
        if (!keyframe) continue;
        const bool passed = std::any_of(runs.begin(), runs.end(), [&](const auto& run) {
            return *keyframe == run.first || (run.first <= time - tolerance && time <= run.second);
        });
        if (passed) onTheWay.push_back(position);
    }
    return onTheWay;
}

double lengthOf(VideoFile& file) {
    try {
        return file.videoLength();
    } catch (const MediaError& error) {
        rethrowMediaError(error);
    }
}

int soundTracksOf(VideoFile& file) {
    try {
        return file.soundTracks();
    } catch (const MediaError& error) {
        rethrowMediaError(error);
    }
}

double pictureLengthOf(VideoFile& file) {
    try {
        return file.pictureLength();
    } catch (const MediaError& error) {
        rethrowMediaError(error);
    }
}

// The answers to the fingerprint's own requests at `required`. The black ends are searched from
// these only: which samples of the next fingerprint were answered ahead hangs on the room the other
// files being fingerprinted left in the cache, and must not move an end.
std::map<double, UpcomingSampleCache::Outcome> ownOutcomes(const std::map<double, UpcomingSampleCache::Outcome>& outcomes,
                                                           const std::vector<double>& required) {
    std::map<double, UpcomingSampleCache::Outcome> own;
    for (const double time : required) {
        if (const auto it = outcomes.find(time); it != outcomes.end()) own.insert(*it);
    }
    return own;
}

// What decoding the ends finds.
struct DecodedLengths {
    double pictureLength = 0;
    double contentLength = 0;
    std::optional<EdgeSettling> startSettling; // none when the first pictures' luma could not be read
    std::optional<EdgeSettling> endSettling;   // none when the last picture's luma could not be read
};

enum class Edge { start, end };

// How the content settles at `edge`: where `content` places that edge and whether a held picture
// meets it, with the pictures' settling and the picture at that edge as `ends` found them; for a
// held edge, no settling lies on the content's side of it.
std::optional<EdgeSettling> settlingOf(const PictureEnds& ends, const BlackEdges::Content& content, Edge edge) {
    const bool atStart = edge == Edge::start;
    const std::optional<LumaGrid>& picture = atStart ? ends.firstPicture : ends.lastPicture;
    if (!picture) return std::nullopt;
    EdgeSettling settling;
    settling.contentEdge = atStart ? content.start : content.end;
    settling.held = atStart ? content.heldStart : content.heldEnd;
    for (std::size_t level = 0; level < EdgeSettling::kLevels; ++level) {
        const double settled = atStart ? ends.settledUntil[level] : ends.settledFrom[level];
        if (!settling.held) settling.settled[level] = settled;
        else settling.settled[level] = atStart ? std::max(settled, content.start) : std::min(settled, content.end);
    }
    const auto& cells = picture->cells();
    for (std::size_t i = 0; i < cells.size(); ++i)
        settling.picture[i] = static_cast<std::uint8_t>(std::clamp(std::lround(cells[i]), 0L, 255L));
    return settling;
}

// The pictures' span and what moves in it, as decoded (VideoFile::pictureEnds, black ends by
// BlackEdges): none when the ends cannot be read (the samples decide whether the file is damaged).
std::optional<DecodedLengths> decodedLengthsOf(VideoFile& file, const std::vector<BlackEdges::Shade>& samples, const ImageHasher& hasher) {
    try {
        const std::optional<PictureEnds> ends = file.pictureEnds();
        if (!ends) return std::nullopt;
        const BlackEdges::Content content = BlackEdges::content(file, *ends, samples, hasher);
        return DecodedLengths{ends->end, content.length, settlingOf(*ends, content, Edge::start),
                              settlingOf(*ends, content, Edge::end)};
    } catch (const MediaError& error) {
        if (error.kind() == MediaError::Kind::cancelled || error.kind() == MediaError::Kind::timedOut) rethrowMediaError(error);
        return std::nullopt;
    }
}

// What the pictures of the decoded answers show together inside bars, as `filedOutcomes` finds it.
std::optional<PictureBounds> pictureOf(const std::map<double, UpcomingSampleCache::Outcome>& outcomes) {
    std::optional<PictureBounds> picture;
    for (const auto& [time, outcome] : outcomes) {
        if (outcome.kind == UpcomingSampleCache::Outcome::Kind::decoded && outcome.hash)
            picture = united(picture, outcome.hash->picture);
    }
    return picture;
}

// The pixels of a `width` × `height` frame inside `picture` (the whole frame when none), less a
// margin of 2 % at each side: bounds found on small frames are a pixel or two off at full size, and
// a bar's sharp edge, blurred by scaling, is no detail of the picture.
PixelRect insideOf(int width, int height, const std::optional<PictureBounds>& picture) {
    const PictureBounds bounds = picture.value_or(PictureBounds{});
    constexpr double kMargin = 0.02;
    const auto edge = [](double share, int side) { return static_cast<int>(std::lround(share * side)); };
    const int left = edge(bounds.left + kMargin * bounds.widthShare(), width);
    const int right = edge(bounds.right - kMargin * bounds.widthShare(), width);
    const int top = edge(bounds.top + kMargin * bounds.heightShare(), height);
    const int bottom = edge(bounds.bottom - kMargin * bounds.heightShare(), height);
    return PixelRect{left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Lets a decoded picture go, its memory to `pool` (when there is one) for the next pictures.
void giveBack(PictureBufferPool* pool, Bitmap& picture) {
    std::vector<std::uint8_t> bytes = picture.releaseBytes();
    if (pool) pool->give(std::move(bytes));
}

// How far two gray pictures of one size lie apart where they differ most: the largest mean
// absolute difference, in levels, of a block of `kBlock` × `kBlock` pixels (a small thing that
// moves changes its block, however still the rest of the picture stands).
double mostChange(const Bitmap& a, const Bitmap& b) {
    constexpr int kBlock = 16;
    double most = 0;
    for (int top = 0; top < a.height(); top += kBlock) {
        for (int left = 0; left < a.width(); left += kBlock) {
            const int bottom = std::min(a.height(), top + kBlock);
            const int right = std::min(a.width(), left + kBlock);
            std::uint64_t sum = 0;
            for (int y = top; y < bottom; ++y) {
                const std::uint8_t* rowA = a.row(y);
                const std::uint8_t* rowB = b.row(y);
                for (int x = left; x < right; ++x) sum += static_cast<std::uint64_t>(std::abs(int{rowA[x]} - int{rowB[x]}));
            }
            most = std::max(most, static_cast<double>(sum) / (static_cast<double>(bottom - top) * (right - left)));
        }
    }
    return most;
}

// The pictures a second (`media::pictureRate`) the frames from `first` on show over at least
// `kRunSeconds` and `kRunFrames` frames, decoded small; none where the run cannot tell or a frame
// of it is damaged. The frames' memory goes to `pool`.
std::optional<double> pictureRateFrom(VideoFile& file, const VideoFrame& first, PictureBufferPool* pool) {
    constexpr double kRunSeconds = 0.6;
    constexpr std::size_t kRunFrames = 13;
    constexpr std::size_t kMostRunFrames = 72;
    constexpr int kSide = 256;
    // A request a millisecond after a frame's time answers the next frame.
    constexpr double kNext = 0.001;
    std::vector<double> times;
    std::vector<double> changes;
    Bitmap previous;
    std::optional<VideoFrame> frame = file.frameAt(first.time, 0, 0, kSide, kSide);
    while (frame && frame->isIntact() && !frame->afterDamage && (times.empty() || frame->time > times.back())) {
        Bitmap gray = image::grayscale(frame->image);
        giveBack(pool, frame->image);
        if (!previous.empty()) {
            if (gray.width() != previous.width() || gray.height() != previous.height()) return std::nullopt;
            changes.push_back(mostChange(previous, gray));
        }
        times.push_back(frame->time);
        previous = std::move(gray);
        if ((times.size() >= kRunFrames && times.back() - times.front() >= kRunSeconds) || times.size() >= kMostRunFrames) {
            return media::pictureRate(times, changes);
        }
        frame = file.frameAt(times.back() + kNext, 0, kRunSeconds, kSide, kSide);
    }
    if (frame) giveBack(pool, frame->image);
    return std::nullopt;
}

// What frames at a third and at two thirds of the span decoded at the file's own size tell: the
// detail the picture holds (`VisualFingerprint::detailScale`), inside `picture`, the larger of what
// they tell, as an enlarged copy shows no more on any frame; and the pictures a second it shows
// (`VisualFingerprint::pictureRate`) over a run of frames from each, the larger of what they tell,
// as a copy shows no more pictures than its source anywhere. Each none when no frame tells. The
// frames' memory goes to `pool`.
struct OwnSizeMeasures {
    std::optional<double> detailScale;
    std::optional<double> pictureRate;
};

OwnSizeMeasures ownSizeMeasuresOf(VideoFile& file, double span, double tolerance, const std::optional<PictureBounds>& picture,
                                  PictureBufferPool* pool) {
    const auto side = [](std::int64_t pixels) { return static_cast<int>(std::clamp<std::int64_t>(pixels, 1, Bitmap::kMaxDimension)); };
    OwnSizeMeasures measures;
    const double frameRate = file.info().frameRate;
    // A run that shows the file not repeating its pictures tells all a second run could: the
    // video holds as many pictures as it has frames.
    const auto rateTold = [&] { return frameRate > 0 && measures.pictureRate >= media::kRepeatingShare * frameRate; };
    for (const double position : {1.0 / 3.0, 2.0 / 3.0}) {
        std::optional<VideoFrame> frame;
        try {
            frame = file.frameAt(onTimescale(span * position), tolerance, tolerance, side(file.info().width),
                                 side(file.info().height));
            if (!frame) continue;
            const bool usable = frame->isIntact() && !frame->afterDamage;
            const Bitmap gray = usable ? image::grayscale(frame->image) : Bitmap();
            giveBack(pool, frame->image);
            if (!usable) continue;
            // No frame tells more than a detail that fills its frame.
            if (!(measures.detailScale >= 1.0)) {
                const std::optional<double> told = media::detailScale(gray, insideOf(gray.width(), gray.height(), picture));
                if (told) measures.detailScale = std::max(measures.detailScale.value_or(0.0), *told);
            }
            if (!rateTold()) {
                const std::optional<double> told = pictureRateFrom(file, *frame, pool);
                if (told) measures.pictureRate = std::max(measures.pictureRate.value_or(0.0), *told);
            }
        } catch (const MediaError& error) {
            if (error.kind() == MediaError::Kind::cancelled || error.kind() == MediaError::Kind::timedOut) rethrowMediaError(error);
            continue;
        }
        if (measures.detailScale >= 1.0 && rateTold()) break;
    }
    return measures;
}

} // namespace

VisualFingerprintExtractor::VisualFingerprintExtractor() : VisualFingerprintExtractor(Options{}) {}

VisualFingerprintExtractor::VisualFingerprintExtractor(Options options)
    : options_(options),
      upcoming_(options.upcomingSampleBytes > 0 ? std::make_unique<UpcomingSampleCache>(options.upcomingSampleBytes)
                                                : nullptr),
      picturePool_(options.pooledPictureBytes > 0 ? std::make_shared<PictureBufferPool>(options.pooledPictureBytes)
                                                  : nullptr) {}

VideoFile VisualFingerprintExtractor::openFile(const FileURL& url, int decoderThreads) const {
    VideoFileOptions fileOptions;
    fileOptions.stopToken = cancellation::currentToken();
    fileOptions.timeout = secondTry ? options_.retryTimeout : options_.timeout;
    fileOptions.deadline = std::chrono::steady_clock::now() + (secondTry ? options_.retryFileBudget : options_.fileBudget);
    fileOptions.decoderThreads = decoderThreads > 0 ? decoderThreads : options_.decoderThreads;
    fileOptions.picturePool = picturePool_;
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
    return DecodeTotals{framesDecoded_.load(), seeks_.load(), seekRetries_.load(), decodesFromStart_.load(),
                        picturesHashed_.load()};
}

void VisualFingerprintExtractor::forgetUpcomingSamples() {
    if (upcoming_) upcoming_->clear();
    if (picturePool_) picturePool_->clear();
}

std::size_t VisualFingerprintExtractor::upcomingSampleCount() const { return upcoming_ ? upcoming_->size() : 0; }

std::size_t VisualFingerprintExtractor::pooledPictureBytes() const { return picturePool_ ? picturePool_->keptBytes() : 0; }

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
    metadata.soundTracks = soundTracksOf(file);
    metadata.hasSound = *metadata.soundTracks > 0;
    metadata.subtitleTracks = info.subtitleStreams;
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
    // Frames each cut on its own are framed otherwise than the frames a new fingerprint cuts alike.
    if (!fingerprint->bars) return map;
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
                                                const BarCrop& bars, std::map<std::int64_t, FrameHash>& frameMap) {
    ImageHashResult hashed;
    try {
        hashed = hasher.phash(image, bars);
    } catch (const std::exception&) {
        return false;
    }
    image = Bitmap(); // the picture is no longer needed
    if (!(hashed.lumaVariance >= kMinimumLumaVariance)) return true;
    frameMap[positionKey(position)] =
        FrameHash{position, time, hashed.hash, hashed.lumaMean, hashed.lumaVariance, std::move(hashed.grayBytes),
                  colourOf(std::move(hashed.colourBytes))};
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
    if (!reusing || !reusing->damage || !reusing->damage->withinPictures || !reusing->isCurrentAlgorithm()) return;
    if (reusing->requestedSamples < requestedSamples) return;
    throw VisualFingerprintError::damaged(url, *reusing);
}

// ---- decoding ----

UpcomingSampleCache::Outcome VisualFingerprintExtractor::outcomeAt(VideoFile& file, double time, double tolerance,
                                                                    bool afresh) const {
    using Outcome = UpcomingSampleCache::Outcome;
    Outcome outcome;
    std::optional<VideoFrame> frame = file.frameAt(time, tolerance, tolerance, kMaximumFrameSize, kMaximumFrameSize);
    const bool readAgain = !afresh && frame && frame->afterDamage;
    if (frame && frame->cutShort) {
        outcome.kind = Outcome::Kind::cutShort;
    } else if (!frame || !frame->isIntact() || readAgain) {
        outcome.kind = Outcome::Kind::noPicture;
        outcome.broken = !frame || frame->damaged || readAgain;
    } else {
        outcome.kind = Outcome::Kind::decoded;
        outcome.frameTime = frame->time;
        // Hashed once the video's bars are judged over all the pictures of the pass.
        outcome.picture = std::move(frame->image);
    }
    return outcome;
}

BarCrop VisualFingerprintExtractor::hashPictures(Outcomes& outcomes, const std::vector<double>& required,
                                                 const std::optional<BarCrop>& bars) const {
    using Outcome = UpcomingSampleCache::Outcome;
    const auto pictured = [](const Outcome& outcome) { return outcome.kind == Outcome::Kind::decoded && !outcome.picture.empty(); };
    BarCrop crop = bars.value_or(BarCrop{});
    if (!bars) {
        // Judged on the fingerprint's own pictures only: which of the next one's were answered ahead
        // hangs on the room in the cache, and must not move the bars.
        std::vector<Bitmap> probes;
        for (const double time : required) {
            if (const auto it = outcomes.find(time); it != outcomes.end() && pictured(it->second)) {
                probes.push_back(ImageHasher::barProbe(it->second.picture));
            }
        }
        crop = VideoBars::judged(probes);
    }
    for (auto& [time, outcome] : outcomes) {
        if (!pictured(outcome)) continue;
        try {
            outcome.hash = imageHasher_.phash(outcome.picture, crop);
        } catch (const std::exception&) {
        }
        giveBack(picturePool_.get(), outcome.picture);
    }
    return crop;
}

struct VisualFingerprintExtractor::Recheck {
    std::optional<VideoFile> file;
    bool unopened = false; // opening it failed: every recheck fails
};

UpcomingSampleCache::Outcome VisualFingerprintExtractor::recheckedOutcome(const FileURL& url, Recheck& recheck,
                                                                          double time, double tolerance) const {
    using Outcome = UpcomingSampleCache::Outcome;
    Outcome failed;
    failed.kind = Outcome::Kind::failed;
    failed.broken = true;
    if (recheck.unopened) return failed;
    try {
        if (!recheck.file) {
            // Marked until it opens: a file that cannot be opened again is not tried at every request.
            recheck.unopened = true;
            recheck.file.emplace(openFile(url, 1));
            recheck.unopened = false;
        }
        recheck.file->startAfresh();
        return outcomeAt(*recheck.file, time, tolerance, true);
    } catch (const MediaError& error) {
        if (error.kind() == MediaError::Kind::cancelled || error.kind() == MediaError::Kind::tooLarge ||
            error.kind() == MediaError::Kind::timedOut) {
            rethrowMediaError(error);
        }
        return failed;
    } catch (const VisualFingerprintError&) {
        return failed;
    }
}

std::pair<VisualFingerprintExtractor::Outcomes, bool> VisualFingerprintExtractor::decodedOutcomes(
    const FileURL& url, VideoFile& file, const std::vector<double>& required, const std::vector<double>& ahead,
    double tolerance) const {
    using Outcome = UpcomingSampleCache::Outcome;
    std::vector<std::pair<double, bool>> requests; // (time, required), ascending
    for (const double time : required) requests.emplace_back(time, true);
    for (const double time : ahead) requests.emplace_back(time, false);
    std::stable_sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    Outcomes outcomes;
    bool aheadAnswered = true;
    Recheck recheck;
    for (const auto& [time, isRequired] : requests) {
        if (outcomes.contains(time) || (!isRequired && !aheadAnswered)) continue;
        cancellation::checkCancellation();
        Outcome outcome;
        try {
            outcome = outcomeAt(file, time, tolerance, false);
        } catch (const MediaError& error) {
            // A file too large or out of time fails as a whole; another failure loses this time only.
            // Met on the way to the file's own samples, it ends only the looking ahead.
            if (error.kind() == MediaError::Kind::cancelled || error.kind() == MediaError::Kind::tooLarge ||
                error.kind() == MediaError::Kind::timedOut) {
                if (isRequired || error.kind() == MediaError::Kind::cancelled) rethrowMediaError(error);
                aheadAnswered = false;
                continue;
            }
            outcome.kind = Outcome::Kind::failed;
            outcome.broken = true;
        }
        if (outcome.broken) outcome = recheckedOutcome(url, recheck, time, tolerance);
        outcomes.emplace(time, std::move(outcome));
    }
    return {std::move(outcomes), aheadAnswered};
}

VisualFingerprintExtractor::PassCounts VisualFingerprintExtractor::filedOutcomes(
    const std::vector<double>& missing, double span, const Outcomes& outcomes,
    std::map<std::int64_t, FrameHash>& frameMap) {
    using Outcome = UpcomingSampleCache::Outcome;
    PassCounts counts;
    for (const auto& batch : extractionBatches(missing)) {
        const std::vector<double> requested = requestTimes(batch, span);
        for (const double time : requested) {
            const Outcome& outcome = outcomes.at(time);
            // No picture and nothing broken: the request lay after the end of a shorter video.
            if (outcome.kind == Outcome::Kind::noPicture && !outcome.broken) {
                ++counts.afterPictures;
                continue;
            }
            ++counts.withinPictures;
            switch (outcome.kind) {
            case Outcome::Kind::failed:
            case Outcome::Kind::noPicture:
                ++counts.unreadable;
                continue;
            case Outcome::Kind::cutShort:
                ++counts.cutShort;
                continue;
            case Outcome::Kind::decoded:
                break;
            }
            // The answer belongs to the position whose requested time is nearest (the first on ties).
            const double shown = outcome.frameTime;
            std::size_t nearest = 0;
            for (std::size_t i = 1; i < requested.size(); ++i) {
                if (std::fabs(requested[i] - time) < std::fabs(requested[nearest] - time)) nearest = i;
            }
            ++counts.decoded;
            if (!outcome.hash) {
                ++counts.hashFailures;
                continue;
            }
            const ImageHashResult& hashed = *outcome.hash;
            counts.picture = united(counts.picture, hashed.picture);
            if (!(hashed.lumaVariance >= kMinimumLumaVariance)) continue;
            frameMap[positionKey(batch[nearest])] =
                FrameHash{batch[nearest], shown, hashed.hash, hashed.lumaMean, hashed.lumaVariance, hashed.grayBytes,
                          colourOf(hashed.colourBytes)};
        }
    }
    return counts;
}

std::optional<VisualFingerprint> VisualFingerprintExtractor::servedFingerprint(
    const FileURL& url, VisualFingerprintMode mode, const std::optional<VisualFingerprint>& reusing,
    const UpcomingSampleCache::Entry& entry) {
    std::map<std::int64_t, FrameHash> frameMap = reusableFrameMap(reusing, entry.videoStart);
    const bool reusesFrames = !frameMap.empty();
    const std::int64_t count = keptSampleCount(sampleCount(mode), reusing, frameMap);
    if (count != entry.requestedSamples) return std::nullopt;
    // The answers were cut as the frames taken from `reusing` were, or they are not served.
    if (!reusesFrames || reusing->bars != entry.bars) return std::nullopt;
    const std::vector<double> positions = samplePositions(count);
    std::vector<double> missing;
    for (const double position : positions) {
        if (!frameMap.contains(positionKey(position))) missing.push_back(position);
    }
    for (const double time : requestTimes(missing, entry.span)) {
        if (!entry.outcomes.contains(time)) return std::nullopt;
    }
    cancellation::checkCancellation();
    const PassCounts counts = filedOutcomes(missing, entry.span, entry.outcomes, frameMap);
    ScanPerformanceMonitor::shared().recordFrameExtraction(static_cast<std::int64_t>(missing.size()), 0);
    requireReadableSamples(url, counts.withinPictures, counts.unreadable, counts.cutShort,
                           collectedFingerprint(positions, frameMap, count, entry.duration));
    VisualFingerprint result = assembledFingerprint(positions, frameMap, count, entry.duration, counts.withinPictures,
                                                    counts.decoded, counts.hashFailures);
    result.unreadableSamples = static_cast<std::int64_t>(counts.unreadable);
    result.pictureLength = entry.pictureLength;
    result.contentLength = entry.contentLength;
    result.lengthsDecoded = entry.lengthsDecoded;
    result.startSettling = entry.startSettling;
    result.endSettling = entry.endSettling;
    result.picture = united(reusedPicture(reusing, reusesFrames), counts.picture);
    result.detailScale = entry.detailScale;
    result.pictureRate = entry.pictureRate;
    result.bars = entry.bars;
    return result;
}

void VisualFingerprintExtractor::keepForNext(const UpcomingSampleCache::FileKey& file, VisualFingerprintMode mode,
                                             const VisualFingerprint& result, const Outcomes& outcomes,
                                             double duration, double span, double videoStart) {
    const std::int64_t nextCount = nextSampleCount(mode);
    if (nextCount == 0 || outcomes.empty()) return;
    UpcomingSampleCache::Entry entry{file, nextCount, duration, span, videoStart, {}, result.pictureLength,
                                     result.contentLength, result.lengthsDecoded, result.detailScale,
                                     result.pictureRate, result.bars.value_or(BarCrop{}), result.endSettling,
                                     result.startSettling};
    std::set<std::int64_t> kept;
    for (const FrameHash& frame : result.frames) kept.insert(positionKey(frame.position));
    // The answers the next fingerprint lacks; kept when they serve it whole.
    for (const double position : samplePositions(nextCount)) {
        if (kept.contains(positionKey(position))) continue;
        const auto it = outcomes.find(onTimescale(span * position));
        if (it == outcomes.end()) return;
        entry.outcomes.insert(*it);
    }
    upcoming_->put(std::move(entry));
}

VisualFingerprint VisualFingerprintExtractor::fingerprint(const FileURL& url, VisualFingerprintMode mode,
                                                          const std::optional<VisualFingerprint>& reusing) {
    ScanPerformanceMonitor::shared().recordFingerprint(mode);
    requireNoKnownDamage(url, reusing, sampleCount(mode));
    if (secondTry) return fingerprintOnce(url, mode, reusing);
    try {
        return fingerprintOnce(url, mode, reusing);
    } catch (const MediaError& error) {
        if (error.kind() != MediaError::Kind::timedOut) throw;
    }
    // Which samples are broken is a matter of the file's data, never of how busy the machine was:
    // a try that ran out of time tells nothing of the pictures, so the fingerprint is made again,
    // whole, with budgets that only a file that makes no headway runs out of.
    secondTry = true;
    struct Restore {
        ~Restore() { secondTry = false; }
    } restore;
    return fingerprintOnce(url, mode, reusing);
}

VisualFingerprint VisualFingerprintExtractor::fingerprintOnce(const FileURL& url, VisualFingerprintMode mode,
                                                              const std::optional<VisualFingerprint>& reusing) {
    const auto start = std::chrono::steady_clock::now();
    const auto fileKey = upcoming_ && looksAhead(mode) ? fileKeyOf(url) : std::nullopt;
    if (fileKey) {
        if (const auto entry = upcoming_->take(*fileKey)) {
            if (auto served = servedFingerprint(url, mode, reusing, *entry)) return std::move(*served);
        }
    }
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
    const bool reusesFrames = !frameMap.empty();
    const std::int64_t count = keptSampleCount(sampleCount(mode), reusing, frameMap);
    const std::vector<double> positions = samplePositions(count);
    std::vector<double> missing;
    for (const double position : positions) {
        if (!frameMap.contains(positionKey(position))) missing.push_back(position);
    }
    const std::vector<double> required = requestTimes(missing, span);
    // The samples of the next fingerprint that this one's decoding passes anyway are answered too.
    const std::int64_t nextCount = fileKey && count == sampleCount(mode) ? nextSampleCount(mode) : 0;
    std::vector<double> ahead =
        nextCount > 0 ? positionsOnTheWay(file, samplePositions(nextCount), frameMap, positions, required, span, tolerance)
                      : std::vector<double>{};
    // Answers the cache has no room for would be hashed for nothing: the next fingerprint decodes.
    constexpr std::size_t kPictureBytes = FrameHash::kGrayByteCount + FrameHash::kColourByteCount;
    if (!ahead.empty() &&
        !upcoming_->hasRoomFor(UpcomingSampleCache::Entry::bytesOf(*fileKey, ahead.size(), kPictureBytes))) {
        ahead.clear();
    }

    Outcomes outcomes;
    bool aheadAnswered = false;
    // The ends are decoded once per file, with the fast fingerprint's samples at hand; a probe has
    // too few samples to pay for it and keeps what the index says, and a stored fingerprint of the
    // file whose ends were decoded brings its own.
    const bool reusesLengths = reusing && !frameMap.empty() && reusing->lengthsDecoded && reusing->pictureLength &&
                               reusing->contentLength;
    std::optional<double> contentLength = reusesLengths ? reusing->contentLength : std::optional<double>{};
    std::optional<double> pictureLength = reusesLengths ? reusing->pictureLength : std::optional<double>{};
    std::optional<EdgeSettling> startSettling = reusesLengths ? reusing->startSettling : std::optional<EdgeSettling>{};
    std::optional<EdgeSettling> endSettling = reusesLengths ? reusing->endSettling : std::optional<EdgeSettling>{};
    bool lengthsDecoded = reusesLengths;
    // The detail and the pictures a second are measured once per file too, on two frames at full size.
    std::optional<double> detailScale = reusesFrames ? reusing->detailScale : std::optional<double>{};
    std::optional<double> pictureRate = reusesFrames ? reusing->pictureRate : std::optional<double>{};
    // Frames taken from `reusing` bring the bars they were cut to; new ones are cut alike.
    BarCrop bars;
    try {
        std::tie(outcomes, aheadAnswered) = decodedOutcomes(url, file, required, requestTimes(ahead, span), tolerance);
        bars = hashPictures(outcomes, required, reusesFrames ? reusing->bars : std::nullopt);
        if (!lengthsDecoded && count >= sampleCount(VisualFingerprintMode::fast)) {
            if (const auto decoded = decodedLengthsOf(file, BlackEdges::shades(frameMap, ownOutcomes(outcomes, required)),
                                                      imageHasher_)) {
                pictureLength = decoded->pictureLength;
                contentLength = decoded->contentLength;
                startSettling = decoded->startSettling;
                endSettling = decoded->endSettling;
                lengthsDecoded = true;
            }
        }
        if (!pictureLength) pictureLength = pictureLengthOf(file);
        if (!detailScale && count >= sampleCount(VisualFingerprintMode::fast)) {
            const auto own = ownOutcomes(outcomes, required);
            const OwnSizeMeasures measures = ownSizeMeasuresOf(
                file, span, tolerance, united(reusedPicture(reusing, reusesFrames), pictureOf(own)), picturePool_.get());
            detailScale = measures.detailScale;
            pictureRate = measures.pictureRate;
        }
    } catch (...) {
        addTotals(file);
        throw;
    }
    addTotals(file);
    picturesHashed_ += std::count_if(outcomes.begin(), outcomes.end(), [](const auto& answer) {
        return answer.second.kind == UpcomingSampleCache::Outcome::Kind::decoded;
    });
    ScanPerformanceMonitor::shared().recordFrameExtraction(static_cast<std::int64_t>(missing.size()), secondsSince(start));
    const PassCounts counts = filedOutcomes(missing, span, outcomes, frameMap);
    requireReadableSamples(url, counts.withinPictures, counts.unreadable, counts.cutShort,
                           collectedFingerprint(positions, frameMap, count, duration));

    VisualFingerprint result =
        assembledFingerprint(positions, frameMap, count, duration, counts.withinPictures, counts.decoded, counts.hashFailures);
    // Points given by a stored fingerprint were read then; only the ones decoded now can fail.
    result.unreadableSamples = static_cast<std::int64_t>(counts.unreadable);
    result.pictureLength = pictureLength;
    result.contentLength = contentLength;
    result.lengthsDecoded = lengthsDecoded;
    result.startSettling = startSettling;
    result.endSettling = endSettling;
    result.picture = united(reusedPicture(reusing, reusesFrames), counts.picture);
    result.detailScale = detailScale;
    result.pictureRate = pictureRate;
    result.bars = bars;

    if (nextCount > 0 && aheadAnswered && !ahead.empty()) {
        keepForNext(*fileKey, mode, result, outcomes, duration, span, file.info().videoStart);
    }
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
