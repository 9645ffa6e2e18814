#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Records (core/models) and the bitmap type (platform/image/Bitmap.hpp).
struct VideoMetadata;
struct VisualFingerprint;
enum class VisualFingerprintMode;
class Bitmap;

// The media back end: everything the system learns from the content of a video file comes through
// this interface (technical metadata, sampled-frame fingerprints, single frames and whole-file
// hashes). Implementations are shared by reference and must allow concurrent calls from several
// threads, one file per call. Operations read the calling thread's current stop token
// (platform/concurrency/Cancellation.hpp) and throw CancellationError when it is stopped.
class VideoContentExtracting {
public:
    // A bounding box in pixels (the maximum size of a single frame).
    struct Size {
        double width = 0;
        double height = 0;
    };

    virtual ~VideoContentExtracting() = default;

    // Short name of the back end ("libav", "ffmpeg", "libav+ffmpeg"); fixed for its lifetime.
    virtual std::string decoderName() const = 0;

    // The file's technical metadata. Throws VisualFingerprintError::noVideoTrack for a file without a
    // video track; any other failure throws the back end's own error.
    virtual VideoMetadata metadata(const FileURL& url) = 0;

    // A version-6 fingerprint with the mode's sample count, reusing the frames of `reusing` (an
    // earlier fingerprint of the same file) by position key. Unreadable frames throw
    // VisualFingerprintError::imageCouldNotBeRead; cancellation throws CancellationError.
    virtual VisualFingerprint fingerprint(const FileURL& url, VisualFingerprintMode mode,
                                          const std::optional<VisualFingerprint>& reusing) = 0;

    // One frame near `seconds`, upright and scaled to fit `maximumSize` (never enlarged).
    virtual Bitmap thumbnail(const FileURL& url, double seconds, Size maximumSize) = 0;

    // Lets go of whatever the back end kept from one request for a later one on the same file (the
    // frames a fast fingerprint decoded for the verification that may follow). Called by the owner of
    // a scan or of an arrival's check when that work ends, however it ends; the kept answers only
    // save decoding, so the next request decodes again. This default keeps nothing.
    virtual void forgetUpcomingSamples() {}

    // Lower-case hexadecimal SHA-256 of the whole file, read in 1 MiB pieces. Throws FileError when
    // the file cannot be opened or read, or (fileReadUnknown) when it changed while it was read;
    // CancellationError when cancelled. Every back end uses this default.
    virtual std::string exactHash(const FileURL& url) const;

    // The quick exact signature shared by every back end: SHA-256 over the size and at most three
    // 256 KiB slices (start, middle, end), or "quick-exact-v1:empty" when the size is unknown or 0.
    // The file's current size wins over `fileSize`. Throws FileError on open, stat or read failures.
    std::string quickExactSignature(const FileURL& url, std::optional<std::int64_t> fileSize) const;

    // Whether `error` says only that the work on a file ran out of time (MediaError::timedOut, a
    // program stopped by its watchdog): it tells nothing of the file, whose reading a busy machine
    // cut short, so nothing is concluded from it and the next scan reads the file again.
    static bool ranOutOfTime(const std::exception_ptr& error);
};

} // namespace veradon
