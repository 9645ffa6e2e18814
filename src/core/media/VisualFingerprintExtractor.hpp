#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/fingerprint/FrameHash.hpp"
#include "core/model/video/VideoMetadata.hpp"
#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "core/model/fingerprint/VisualFingerprintMode.hpp"
#include "core/media/ImageHasher.hpp"
#include "core/media/UpcomingSampleCache.hpp"
#include "core/media/VideoContentExtracting.hpp"
#include "platform/image/Bitmap.hpp"

namespace veradon {

class PictureBufferPool;
class VideoFile;

// The media back end that decodes in process with libav: metadata of the first video stream,
// fingerprints of frames sampled at fixed fractions of the duration, single frames for proofs.
// Frames are decoded upright, scaled to at most 360 × 360 and hashed with its own ImageHasher.
//
// Threading: all operations may run concurrently on different threads (each call opens its own
// decoder); the hasher is read-only and the counters are atomic.
class VisualFingerprintExtractor : public VideoContentExtracting {
public:
    struct Options {
        // Decoder threads per file (0: one, the only count that gives a damaged file one verdict at
        // every reading; more are for measuring); several files are fingerprinted at once.
        int decoderThreads = 0;
        // Budget of opening a file and of each frame.
        std::chrono::milliseconds timeout{60000};
        // Budget of all the work on one file (a fingerprint or a thumbnail); past it the file
        // fails with MediaError::timedOut.
        std::chrono::milliseconds fileBudget{300000};
        // The budgets of the second try of a fingerprint whose first ran out of time (a machine too
        // busy to decode in time): a request, and all the work on the file. Twice the first, so that a
        // file that never makes headway holds a scan for three times the first budget at most.
        std::chrono::milliseconds retryTimeout{120000};
        std::chrono::milliseconds retryFileBudget{600000};
        // Memory for the frames of the verification fingerprint that a fast one meets on its way to
        // its own samples, kept for that verification; 0 keeps none, and every fingerprint decodes
        // only its own samples.
        std::size_t upcomingSampleBytes = 0;
        // Memory kept for the pictures of the next fingerprints once a fingerprint's pictures are
        // hashed (PictureBufferPool); 0 keeps none.
        std::size_t pooledPictureBytes = std::size_t{32} << 20;
    };

    // Totals of the decoding work since construction (benchmarks and diagnostics).
    struct DecodeTotals {
        std::int64_t framesDecoded = 0;
        std::int64_t seeks = 0;
        std::int64_t seekRetries = 0;
        std::int64_t decodesFromStart = 0;
        // Decoded pictures hashed: the samples asked for and those answered ahead.
        std::int64_t picturesHashed = 0;
    };

    static constexpr int kMaximumFrameSize = 360;
    static constexpr std::size_t kBatchSize = 8;

    VisualFingerprintExtractor();
    explicit VisualFingerprintExtractor(Options options);

    std::string decoderName() const override { return "libav"; }
    // Throws VisualFingerprintError::noVideoTrack, MediaError for an unreadable file, FileError when
    // the file's attributes cannot be read, CancellationError.
    VideoMetadata metadata(const FileURL& url) override;
    // A try that runs out of time (MediaError::timedOut) is made once more, whole, within the
    // options' budgets of a second try; only the second try's timeout is thrown.
    VisualFingerprint fingerprint(const FileURL& url, VisualFingerprintMode mode,
                                  const std::optional<VisualFingerprint>& reusing) override;
    // Throws MediaError when the file cannot be read or gives no frame near `seconds`.
    Bitmap thumbnail(const FileURL& url, double seconds, Size maximumSize) override;
    // Lets go of the upcoming samples and of the picture memory kept for the next fingerprints.
    void forgetUpcomingSamples() override;

    const ImageHasher& imageHasher() const { return imageHasher_; }
    DecodeTotals decodeTotals() const;
    // How many files' upcoming samples are kept now.
    std::size_t upcomingSampleCount() const;
    // The bytes of picture memory kept for the next fingerprints now.
    std::size_t pooledPictureBytes() const;

    // `VideoAsset::identifier` of the decoded path, the metadata's size and modification time.
    static std::string assetID(const FileURL& url, const VideoMetadata& metadata);

    // The ascending sample positions (rounded to 0.000001) of `count` samples; [0.5] below 2. The
    // lists for 5, 24 and 48 samples are nested.
    static std::vector<double> samplePositions(std::int64_t count);
    // `count` evenly spaced positions from 0.04 to 0.96, rounded to 0.000001; [0.5] below 2.
    static std::vector<double> uniformPositions(std::int64_t count);
    // round(position × 1,000,000), halves away from zero.
    static std::int64_t positionKey(double position);
    static double roundedPosition(double position);
    // The frames of a stored fingerprint by position key: of a current one; of a version-6 one
    // sampled before the video's own timeline was used only when `videoStart` (the file's, in
    // seconds) shows that both timelines are one. Empty for none or another version.
    static std::map<std::int64_t, FrameHash> reusableFrameMap(const std::optional<VisualFingerprint>& fingerprint,
                                                              double videoStart);
    // The sample count of a fingerprint asked for with `modeCount` samples: when an older-timeline
    // fingerprint is proven current (its frames reusable), its own count if larger, so that it keeps
    // every frame instead of being cut down to the mode and decoded again by the next mode.
    static std::int64_t keptSampleCount(std::int64_t modeCount, const std::optional<VisualFingerprint>& reusing,
                                        const std::map<std::int64_t, FrameHash>& reusable);
    // The positions in order, cut into batches of at most 8.
    static std::vector<std::vector<double>> extractionBatches(const std::vector<double>& positions);
    // Hashes a decoded picture cut to `bars` and files its frame under the position key in
    // `frameMap`; a picture too flat to compare (luma variance below 1, or not a number) is left out.
    // The picture is released once hashed. False when the hasher failed.
    static bool addHashedFrame(const ImageHasher& hasher, double position, double time, Bitmap& image,
                               const BarCrop& bars, std::map<std::int64_t, FrameHash>& frameMap);
    // The current-version fingerprint of the frames of `frameMap` at `positions`, in schedule order.
    static VisualFingerprint collectedFingerprint(const std::vector<double>& positions,
                                                  const std::map<std::int64_t, FrameHash>& frameMap,
                                                  std::int64_t requestedSamples, double duration);
    // As collectedFingerprint.
    // Throws VisualFingerprintError::imageCouldNotBeRead when it has no useful frame although
    // `missingCount` positions were to be decoded and fewer frames were decoded or some failed to hash.
    static VisualFingerprint assembledFingerprint(const std::vector<double>& positions,
                                                  const std::map<std::int64_t, FrameHash>& frameMap,
                                                  std::int64_t requestedSamples, double duration,
                                                  std::size_t missingCount, std::size_t decodedCount,
                                                  std::size_t failureCount);
    // The length of the video's own timeline that samples are spread over: the file's `duration`
    // less the time before the video's first picture (`videoStart`), so that a copy whose container
    // starts earlier (audio pre-roll) samples the same pictures; `duration` when nothing is left.
    static double videoSpan(double duration, double videoStart);
    // Time tolerance of the fingerprint's frames: min(duration / 200, 0.25) seconds, on a 1/600 s grid.
    static double frameTolerance(double duration);
    // Throws VisualFingerprintError::damaged when the file's data ends before any of the
    // `requestedCount` sample points to decode (`cutShortCount` of them), whatever their share: an
    // incomplete file is never compared by its pictures. Otherwise when more than a third of them
    // gave no picture of the file's own (`unreadableCount`): a few points lost to decode errors pass.
    // Points after the end of a video that states it ends before its sound are no part of the count.
    static void requireReadableSamples(const FileURL& url, std::size_t requestedCount, std::size_t unreadableCount,
                                       std::size_t cutShortCount);
    // As above; the error carries `read` (the frames read) with its damage, to be kept with the file.
    static void requireReadableSamples(const FileURL& url, std::size_t requestedCount, std::size_t unreadableCount,
                                       std::size_t cutShortCount, VisualFingerprint read);
    // The damage requireReadableSamples throws for; none when it passes.
    static std::optional<VisualFingerprint::Damage> sampleDamage(std::size_t requestedCount,
                                                                 std::size_t unreadableCount,
                                                                 std::size_t cutShortCount);
    // Throws the damage `reusing` records (VisualFingerprintError::damaged carrying it) when it is a
    // current fingerprint of at least `requestedSamples` samples: the unchanged file read before
    // gives the same points again, so it is not decoded again.
    static void requireNoKnownDamage(const FileURL& url, const std::optional<VisualFingerprint>& reusing,
                                     std::int64_t requestedSamples);

private:
    // One try of fingerprint(), within the budgets the files it opens get.
    VisualFingerprint fingerprintOnce(const FileURL& url, VisualFingerprintMode mode,
                                      const std::optional<VisualFingerprint>& reusing);
    // How many requests of a fingerprint gave pictures of the file's own at their requested times
    // (and of those, how many could not be hashed), how many lay after the end of the file's data
    // although the video states pictures there (a cut or incomplete file), how many lay after the
    // end of a video that states it ends before the file (its sound runs on), and how many gave none
    // for another reason (no picture, a failure, a damaged picture).
    struct PassCounts {
        std::size_t decoded = 0;
        std::size_t hashFailures = 0;
        std::size_t cutShort = 0;
        // After the pictures: no picture to compare, and no sign of damage either.
        std::size_t afterPictures = 0;
        // The requests within the pictures: all but those after them.
        std::size_t withinPictures = 0;
        std::size_t unreadable = 0;
        // What the decoded pictures show inside black bars together; none when none told.
        std::optional<PictureBounds> picture = std::nullopt;
    };
    using Outcomes = std::map<double, UpcomingSampleCache::Outcome>;

    // `decoderThreads` 0: as the options say.
    VideoFile openFile(const FileURL& url, int decoderThreads = 0) const;
    void addTotals(const VideoFile& file);
    // The answers to the requests at `required` and, while none of them fails the file as a whole,
    // at `ahead` (ascending times, decoded in one forward run); decoded pictures are kept unhashed
    // (hashPictures).
    // False in the second when not every time of `ahead` was answered.
    // A request the run found broken is asked once more of a decoder of its own (`recheckedOutcome`),
    // one for all of the run's broken requests.
    std::pair<Outcomes, bool> decodedOutcomes(const FileURL& url, VideoFile& file, const std::vector<double>& required,
                                              const std::vector<double>& ahead, double tolerance) const;
    // The answer of `file` at `time`; throws MediaError as VideoFile::frameAt. A picture decoded after
    // a damaged one of its group of pictures shows what the decoder met before it: unless `file` was
    // started afresh for this request, it is answered as broken, to be read again afresh.
    UpcomingSampleCache::Outcome outcomeAt(VideoFile& file, double time, double tolerance, bool afresh) const;
    // Hashes the decoded pictures of `outcomes`, each cut to the video's bars, and lets them go:
    // `bars` when given (those of the frames a fingerprint takes from another), else the bars
    // VideoBars judges over the pictures at `required` (the fingerprint's own samples). Returns the
    // bars cut to.
    BarCrop hashPictures(Outcomes& outcomes, const std::vector<double>& required,
                         const std::optional<BarCrop>& bars) const;
    // The file opened again, on one thread, for the requests a run found broken: opened on the first
    // of them (none while it could not be opened).
    struct Recheck;
    // The answer at `time` of the decoder of `recheck`, started afresh for it: it seeks straight to
    // it with nothing decoded before. A run that answers several requests in turn meets the errors
    // of the data on its way to each (counted since its last seek, or since the picture before), and
    // which requests it answers before depends on what else it was asked and on the room the
    // upcoming samples find: only a decoder with nothing before gives a broken picture the same
    // verdict at every reading.
    UpcomingSampleCache::Outcome recheckedOutcome(const FileURL& url, Recheck& recheck, double time,
                                                  double tolerance) const;
    // The fingerprint kept answers give, when `entry` was made for this request.
    // Files the answers to the requests of `missing` into `frameMap` batch by batch: each frame goes
    // to the position of its batch whose requested time is nearest (the first on ties).
    static PassCounts filedOutcomes(const std::vector<double>& missing, double span, const Outcomes& outcomes,
                                    std::map<std::int64_t, FrameHash>& frameMap);
    // Keeps the answers among `outcomes` that the fingerprint after one of `mode` lacks, when they
    // serve it whole.
    void keepForNext(const UpcomingSampleCache::FileKey& file, VisualFingerprintMode mode,
                     const VisualFingerprint& result, const Outcomes& outcomes, double duration, double span,
                     double videoStart);
    std::optional<VisualFingerprint> servedFingerprint(const FileURL& url, VisualFingerprintMode mode,
                                                       const std::optional<VisualFingerprint>& reusing,
                                                       const UpcomingSampleCache::Entry& entry);

    ImageHasher imageHasher_;
    Options options_;
    std::unique_ptr<UpcomingSampleCache> upcoming_;
    std::shared_ptr<PictureBufferPool> picturePool_;
    std::atomic<std::int64_t> framesDecoded_{0};
    std::atomic<std::int64_t> seeks_{0};
    std::atomic<std::int64_t> seekRetries_{0};
    std::atomic<std::int64_t> decodesFromStart_{0};
    std::atomic<std::int64_t> picturesHashed_{0};
};

} // namespace veradon
