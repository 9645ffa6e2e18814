/*
 * Builds a file's identity from one status read plus a volume lookup by path and device, and
 * hashes it. Size and date are part of the key, so a file that was changed in place counts as a
 * new one.
 */
#include "core/incoming/IncomingFileIdentity.hpp"

#include "core/base/HashCombine.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/handles/FileStatus.hpp"
#include "platform/files/volumes/VolumeIdentifier.hpp"

namespace veradon {

IncomingFileIdentity IncomingFileIdentity::capture(const FileURL& url) {
    const FileStatus status = FileStatus::read(url.fsPath());
    if (!status.isRegularFile) throw FileError::readUnknown();
    IncomingFileIdentity identity;
    identity.volumeIdentifier = VolumeIdentifier::forFile(url.fsPath(), status.device);
    identity.fileResourceIdentifier = status.fileIdentifier();
    identity.fileSize = status.size;
    identity.modifiedAt = status.modificationDate();
    return identity;
}

} // namespace veradon

std::size_t std::hash<veradon::IncomingFileIdentity>::operator()(const veradon::IncomingFileIdentity& i) const noexcept {
    // Covers the four fields the defaulted equality compares. Two captures of one file taken at
    // different sizes therefore differ as keys, although `isSameFile` can still hold for them.
    return veradon::hashValues(i.volumeIdentifier, i.fileResourceIdentifier, i.fileSize, i.modifiedAt);
}
