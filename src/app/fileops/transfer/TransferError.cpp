/*
 * Turns transfer failures into exceptions whose localized text is fixed at construction. The
 * constructor gets that text from describe(), which passes originalNotRemoved on to a second
 * choice by errno value. The kind decides which of the URL, the error number and the second URL
 * are read, so a factory and its case in describe() must agree on what is supplied. The second URL
 * survives only inside the text, because the exception has no field for it.
 */
#include "app/fileops/transfer/TransferError.hpp"

#include <cerrno>
#include <cstring>

#include "core/base/Localization.hpp"

namespace veradon {
namespace {

// Picks the wording by cause: EROFS gets the read-only text, EACCES and EPERM share the permission
// text, and other values are explained by strerror. All three texts say that the copy was removed
// again, so they are true only once the caller has taken the copy back.
std::string notRemoved(const std::string& name, int errorNumber) {
    switch (errorNumber) {
    case EROFS:
        return L10n::format("The original of \u201C%@\u201D could not be removed from a read-only disk. It stays where it was, "
                            "and its copy was removed from the collection folder.",
                            {name});
    case EACCES:
    case EPERM:
        return L10n::format("The original of \u201C%@\u201D could not be removed because you don\u2019t have permission to change "
                            "its folder. It stays where it was, and its copy was removed from the collection folder.",
                            {name});
    default:
        return L10n::format("The original of \u201C%@\u201D could not be removed (%@). It stays where it was, and its copy was "
                            "removed from the collection folder.",
                            {name, std::string(std::strerror(errorNumber))});
    }
}

// `other`: where the item found at an original's place stayed (originalChanged), where the collection
// folder is now (collectionMoved).
std::string describe(TransferError::Kind kind, const std::optional<FileURL>& url, int errorNumber,
                     const std::optional<FileURL>& other) {
    // Each case dereferences url except destinationInsideSelection, the one kind built without a
    // URL. A new kind made with std::nullopt must not touch url, since dereferencing an empty
    // optional is undefined.
    switch (kind) {
    case TransferError::Kind::destinationUnavailable:
        return L10n::format("The destination folder is unavailable or not writable: %@", {url->path()});
    case TransferError::Kind::copyVerificationFailed:
        return L10n::format("The copy of %@ could not be verified. The original was kept.", {url->lastPathComponent()});
    case TransferError::Kind::destinationInsideSelection:
        return L10n::tr("Choose a destination outside the selected folders.");
    case TransferError::Kind::destinationFull:
        return L10n::format("The destination disk is full: %@ could not be written.", {url->path()});
    case TransferError::Kind::originalNotRemoved:
        return notRemoved(url->lastPathComponent(), errorNumber);
    case TransferError::Kind::originalChanged:
        // A set-aside URL means the item found could not go back to its place, so the user is told
        // where it is now; without one the text says it was left there.
        if (other) {
            return L10n::format("\u201C%@\u201D changed while it was being moved. Its copy from before the change is in the "
                                "collection folder; the file found at its place is now %@.",
                                {url->lastPathComponent(), other->path()});
        }
        return L10n::format("\u201C%@\u201D changed while it was being moved. Its copy from before the change is in the "
                            "collection folder; the file now at its place was left as it is.",
                            {url->lastPathComponent()});
    case TransferError::Kind::collectionMoved:
        // The new location is named only when it was found. Otherwise the text can only describe
        // the folder by the name it was made under.
        if (other) {
            return L10n::format("The collection folder %@ was renamed or replaced while files were being moved into it, so "
                                "the move stopped. The files moved so far are in %@.",
                                {url->path(), other->path()});
        }
        return L10n::format("The collection folder %@ was renamed or replaced while files were being moved into it, so "
                            "the move stopped. The files moved so far are in the folder made under that name, which "
                            "was moved away from it.",
                            {url->path()});
    case TransferError::Kind::collectionTaken:
        return L10n::format("The collection folder %@ was taken over by another account as soon as Veradon made it, so "
                            "nothing was moved. Choose a folder that only you can change.",
                            {url->path()});
    case TransferError::Kind::notOnRecycleVolume:
        return L10n::format("\u201C%@\u201D is not on a network volume with a NAS Recycle Bin, so it stays in %@. Choose a "
                            "folder to move it to instead.",
                            {url->lastPathComponent(), url->deletingLastPathComponent().path()});
    }
    // Reached only for a value outside the enumerators handled above; a kind added without a case
    // would get an empty message here.
    return {};
}

} // namespace

TransferError TransferError::originalNotRemoved(const FileURL& original, int errorNumber) {
    return TransferError(Kind::originalNotRemoved, original, errorNumber);
}

// The 0 fills the error number, which describe() does not read for this kind.
TransferError TransferError::originalChanged(const FileURL& original, std::optional<FileURL> setAside) {
    return TransferError(Kind::originalChanged, original, 0, setAside);
}

TransferError TransferError::collectionMoved(const FileURL& collection, std::optional<FileURL> now) {
    return TransferError(Kind::collectionMoved, collection, 0, now);
}

// The base class is initialized before the members, so describe() still sees the full url;
// std::move hands it to url_ only afterwards.
TransferError::TransferError(Kind kind, std::optional<FileURL> url, int errorNumber,
                             const std::optional<FileURL>& other)
    : std::runtime_error(describe(kind, url, errorNumber, other)), kind_(kind), url_(std::move(url)),
      errorNumber_(errorNumber) {}

} // namespace veradon
