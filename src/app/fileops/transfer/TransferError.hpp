#pragma once

#include <optional>
#include <stdexcept>

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// Failures of a transfer into a collection folder (CleanupTransferService::TransferError); what()
// is the localized description.
class TransferError : public std::runtime_error {
public:
    enum class Kind {
        destinationUnavailable,
        copyVerificationFailed,
        destinationInsideSelection,
        destinationFull,    // no space (or quota) left on the destination disk
        originalNotRemoved, // copied, but the original could not be removed; the copy was taken back
        originalChanged,    // copied, but the original changed before its removal; the copy stays
        collectionMoved,    // the collection folder's name stopped leading to the folder the run made
        collectionTaken,    // the same before anything moved into it: it was taken as soon as it was made
        notOnRecycleVolume, // a file on no network volume of the recycle bins chosen
    };

    static TransferError destinationUnavailable(const FileURL& url) { return TransferError(Kind::destinationUnavailable, url); }
    static TransferError copyVerificationFailed(const FileURL& url) { return TransferError(Kind::copyVerificationFailed, url); }
    static TransferError destinationInsideSelection() { return TransferError(Kind::destinationInsideSelection, std::nullopt); }
    // `folder`: what could not be written on the full disk.
    static TransferError destinationFull(const FileURL& folder) { return TransferError(Kind::destinationFull, folder); }
    // `errorNumber`: why the system refused (EROFS: the original's disk is read-only).
    static TransferError originalNotRemoved(const FileURL& original, int errorNumber);
    // `setAside`: where the item found at the original's place had to stay, when it could not be put
    // back (something else took the place meanwhile).
    static TransferError originalChanged(const FileURL& original, std::optional<FileURL> setAside = std::nullopt);
    // `collection`: the path the run made the folder at; `now`: where that folder is found now (it
    // holds what moved so far), nothing when it could not be found.
    static TransferError collectionMoved(const FileURL& collection, std::optional<FileURL> now);
    // `collection`: the path the run made the folder at.
    static TransferError collectionTaken(const FileURL& collection) { return TransferError(Kind::collectionTaken, collection); }
    // `file`: the selected file, which stays where it is.
    static TransferError notOnRecycleVolume(const FileURL& file) { return TransferError(Kind::notOnRecycleVolume, file); }

    Kind kind() const { return kind_; }
    const std::optional<FileURL>& url() const { return url_; }
    int errorNumber() const { return errorNumber_; }
    // True when the item's copy stays in the collection folder though its original was not removed.
    bool keepsCopy() const { return kind_ == Kind::originalChanged; }

private:
    TransferError(Kind kind, std::optional<FileURL> url, int errorNumber = 0,
                  const std::optional<FileURL>& other = std::nullopt);

    Kind kind_;
    std::optional<FileURL> url_;
    int errorNumber_ = 0;
};

} // namespace veradon
