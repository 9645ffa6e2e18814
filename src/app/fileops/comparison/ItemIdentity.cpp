/*
 * Gathers what identifies an item on disk: its status fields, plus a sampled signature for a
 * regular file or the target text for a link. The status comes from lstat, so a link is described
 * itself and not what it points to. Folders and other kinds carry neither extra, and those fields
 * stay empty.
 */
#include "app/fileops/comparison/ItemIdentity.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "app/fileops/comparison/FolderComparisonError.hpp"
#include "core/model/library/FileIdentitySnapshot.hpp"
#include "platform/files/handles/FileStatus.hpp"

namespace veradon {
namespace {

ItemKind kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return ItemKind::directory;
    if (S_ISREG(mode)) return ItemKind::regularFile;
    if (S_ISLNK(mode)) return ItemKind::symbolicLink;
    return ItemKind::other;
}

std::string linkDestination(const FileURL& url) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(url.path().c_str(), buffer.data(), buffer.size());
        if (length < 0) throw std::system_error(errno, std::generic_category(), url.path());
        // readlink cuts a long target silently and adds no terminator, so a completely filled
        // buffer counts as too short. A target of 256 bytes fills the first buffer and is read
        // again with 512.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

ItemIdentity ItemIdentity::of(const FileURL& url) {
    struct stat status {};
    if (::lstat(url.path().c_str(), &status) != 0) {
        throw FolderComparisonError(FolderComparisonError::Kind::selectedFileMissing, itemDisplayName(url));
    }
    ItemIdentity identity;
    identity.kind = kindOf(status.st_mode);
    if (identity.kind == ItemKind::regularFile) {
        identity.sampleSignature = FileIdentitySnapshot::capture(url).sampleSignature;
    } else if (identity.kind == ItemKind::symbolicLink) {
        identity.symbolicLinkDestination = linkDestination(url);
    }
    identity.deviceID = static_cast<std::uint64_t>(status.st_dev);
    identity.fileID = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::int64_t>(status.st_size);
    identity.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    // The mask drops the file type bits, which kindOf has already used: 0100644 becomes 0644.
    identity.posixMode = static_cast<std::uint16_t>(status.st_mode & 07777);
    return identity;
}

double ItemIdentity::modifiedAt() const { return FileStatus::secondsSince1970(modifiedSeconds, modifiedNanoseconds); }

} // namespace veradon
