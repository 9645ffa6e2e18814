/*
 * Builds the localized text of a transfer failure while the exception is being constructed, so the
 * message is fixed from then on.
 */
#include "app/fileops/TransferError.hpp"

#include "core/base/Localization.hpp"

namespace veradon {
namespace {

// Two of the kinds dereference url without a check, so they must come with one;
// destinationInsideSelection needs none.
std::string describe(TransferError::Kind kind, const std::optional<FileURL>& url) {
    switch (kind) {
    case TransferError::Kind::destinationUnavailable:
        return L10n::format("The destination folder is unavailable or not writable: %@", {url->path()});
    case TransferError::Kind::copyVerificationFailed:
        return L10n::format("The copy of %@ could not be verified. The original was kept.", {url->lastPathComponent()});
    case TransferError::Kind::destinationInsideSelection:
        return L10n::tr("Choose a destination outside the selected folders.");
    }
    return {};
}

} // namespace

// The base class is initialized first, so describe reads url before the last initializer moves it
// away.
TransferError::TransferError(Kind kind, std::optional<FileURL> url)
    : std::runtime_error(describe(kind, url)), kind_(kind), url_(std::move(url)) {}

} // namespace veradon
