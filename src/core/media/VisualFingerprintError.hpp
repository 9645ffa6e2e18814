#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/model/fingerprint/VisualFingerprint.hpp"
#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// The error of the media back end's frame work: reading a file's video track and turning its
// frames into fingerprints. what() is the localized description.
class VisualFingerprintError : public std::runtime_error {
public:
    enum class Case { noVideoTrack, imageCouldNotBeRead, damaged };

    // "No video track found in %@." with the file's name.
    static VisualFingerprintError noVideoTrack(const FileURL& url);
    // "Could not read a video frame."
    static VisualFingerprintError imageCouldNotBeRead();
    // Too few of the requested sample points gave a picture of the file's own at their time:
    // "%@ looks damaged or incomplete: only %d of %d sample points could be read."
    static VisualFingerprintError damaged(const FileURL& url, std::int64_t readCount, std::int64_t requestedCount);
    // As above for the damage `read` records (its `damage`), carrying what was read: kept with the
    // unchanged file, it answers a later request without decoding.
    static VisualFingerprintError damaged(const FileURL& url, VisualFingerprint read);

    Case errorCase() const { return case_; }
    // The file of `noVideoTrack` and `damaged`; absent for the other case.
    const std::optional<FileURL>& url() const { return url_; }
    // The fingerprint of the frames read before `damaged` was found, with its damage; nullptr when
    // the error carries none.
    const VisualFingerprint* framesRead() const { return framesRead_.get(); }

private:
    VisualFingerprintError(Case errorCase, std::optional<FileURL> url, const std::string& description);

    Case case_;
    std::optional<FileURL> url_;
    std::shared_ptr<const VisualFingerprint> framesRead_;
};

} // namespace veradon
