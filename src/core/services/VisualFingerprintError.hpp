#pragma once

#include <stdexcept>

#include "platform/files/FileURL.hpp"

namespace veradon {

// The errors of the media back ends' metadata and fingerprint operations. what() is the localized
// description.
class VisualFingerprintError : public std::runtime_error {
public:
    enum class Kind { noVideoTrack, imageCouldNotBeRead };

    // "No video track found in %@." with the file's name.
    static VisualFingerprintError noVideoTrack(const FileURL& url);
    // "Could not read a video frame."
    static VisualFingerprintError imageCouldNotBeRead();

    Kind kind() const { return kind_; }
    // The file of `noVideoTrack`; empty for `imageCouldNotBeRead`.
    const FileURL& url() const { return url_; }

private:
    VisualFingerprintError(Kind kind, FileURL url, const std::string& description);

    Kind kind_;
    FileURL url_;
};

} // namespace veradon
