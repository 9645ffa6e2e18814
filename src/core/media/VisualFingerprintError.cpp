/*
 * Builds the error through named factories, each pairing a case with its localized text. The case,
 * the file and the text are set by the private constructor; the frames read are attached
 * afterwards, by the one overload of damaged that has them.
 */
#include "core/media/VisualFingerprintError.hpp"

#include <utility>

#include "core/base/Localization.hpp"

namespace veradon {

VisualFingerprintError::VisualFingerprintError(Case errorCase, std::optional<FileURL> url,
                                               const std::string& description)
    : std::runtime_error(description), case_(errorCase), url_(std::move(url)) {}

VisualFingerprintError VisualFingerprintError::noVideoTrack(const FileURL& url) {
    return VisualFingerprintError(Case::noVideoTrack, url,
                                  L10n::format("No video track found in %@.", {url.lastPathComponent()}));
}

VisualFingerprintError VisualFingerprintError::imageCouldNotBeRead() {
    return VisualFingerprintError(Case::imageCouldNotBeRead, std::nullopt, L10n::tr("Could not read a video frame."));
}

VisualFingerprintError VisualFingerprintError::damaged(const FileURL& url, std::int64_t readCount,
                                                      std::int64_t requestedCount) {
    // The requested count picks the singular or plural form, not the read count: 1 of 12 still
    // takes "points".
    return VisualFingerprintError(
        Case::damaged, url,
        L10n::plural("%@ looks damaged or incomplete: only %d of %d sample point could be read.",
                     "%@ looks damaged or incomplete: only %d of %d sample points could be read.", requestedCount,
                     {url.lastPathComponent(), readCount, requestedCount}));
}

// A fingerprint without damage gets a default one, written back so that the message and the
// carried fingerprint give the same counts.
VisualFingerprintError VisualFingerprintError::damaged(const FileURL& url, VisualFingerprint read) {
    const VisualFingerprint::Damage damage = read.damage.value_or(VisualFingerprint::Damage{});
    VisualFingerprintError error = damaged(url, damage.readCount, damage.requestedCount);
    read.damage = damage;
    // Copies of the error share this one immutable fingerprint.
    error.framesRead_ = std::make_shared<const VisualFingerprint>(std::move(read));
    return error;
}

} // namespace veradon
