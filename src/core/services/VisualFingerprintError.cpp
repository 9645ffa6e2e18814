/*
 * Builds the two media errors: each factory pairs a kind with localized text, and the private
 * constructor hands that text to std::runtime_error.
 */
#include "core/services/VisualFingerprintError.hpp"

#include "core/support/Localization.hpp"

namespace veradon {

VisualFingerprintError::VisualFingerprintError(Kind kind, FileURL url, const std::string& description)
    : std::runtime_error(description), kind_(kind), url_(std::move(url)) {}

VisualFingerprintError VisualFingerprintError::noVideoTrack(const FileURL& url) {
    // For a file /a/b.mov the message names b.mov, while url() keeps the whole location.
    return VisualFingerprintError(Kind::noVideoTrack, url,
                                  L10n::format("No video track found in %@.", {url.lastPathComponent()}));
}

VisualFingerprintError VisualFingerprintError::imageCouldNotBeRead() {
    return VisualFingerprintError(Kind::imageCouldNotBeRead, FileURL(), L10n::tr("Could not read a video frame."));
}

} // namespace veradon
