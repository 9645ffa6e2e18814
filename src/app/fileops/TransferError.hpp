/*
 * Describes a failed transfer as a kind plus, where one is concerned, the file or folder. The
 * value constructor is private, so callers go through the factory functions, which pair each kind
 * with the URL it needs.
 */
#pragma once

#include <optional>
#include <stdexcept>

#include "platform/files/FileURL.hpp"

namespace veradon {

// Failures of a transfer into a collection folder (CleanupTransferService::TransferError); what()
// is the localized description.
class TransferError : public std::runtime_error {
public:
    enum class Kind { destinationUnavailable, copyVerificationFailed, destinationInsideSelection };

    static TransferError destinationUnavailable(const FileURL& url) { return TransferError(Kind::destinationUnavailable, url); }
    static TransferError copyVerificationFailed(const FileURL& url) { return TransferError(Kind::copyVerificationFailed, url); }
    static TransferError destinationInsideSelection() { return TransferError(Kind::destinationInsideSelection, std::nullopt); }

    Kind kind() const { return kind_; }
    const std::optional<FileURL>& url() const { return url_; }

private:
    TransferError(Kind kind, std::optional<FileURL> url);

    Kind kind_;
    // Empty for destinationInsideSelection only; the other factories demand a URL, and the message
    // text relies on that.
    std::optional<FileURL> url_;
};

} // namespace veradon
