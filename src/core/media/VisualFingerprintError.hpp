#pragma once

#include <optional>
#include <stdexcept>

#include "platform/files/FileURL.hpp"

namespace veradon {

// The error of the media back end's frame work: reading a file's video track and turning its
// frames into fingerprints. what() is the localized description.
class VisualFingerprintError : public std::runtime_error {
public:
    enum class Case { noVideoTrack, imageCouldNotBeRead };

    // "No video track found in %@." with the file's name.
    static VisualFingerprintError noVideoTrack(const FileURL& url);
    // "Could not read a video frame."
    static VisualFingerprintError imageCouldNotBeRead();

    Case errorCase() const { return case_; }
    // The file of `noVideoTrack`; absent for the other case.
    const std::optional<FileURL>& url() const { return url_; }

private:
    VisualFingerprintError(Case errorCase, std::optional<FileURL> url, const std::string& description);

    Case case_;
    std::optional<FileURL> url_;
};

} // namespace veradon
